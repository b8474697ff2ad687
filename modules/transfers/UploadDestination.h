#pragma once

#include "storage/StorageProfile.h"

#include <QString>
#include <optional>

namespace tessary {

// Where an upload writes, in the form its caller knows the place. The waiting queue's uploads go
// into a folder named by its object key (the browser's folders are already in their stored,
// encrypted form); the direct uploads of folder sync and the media backup go into a plain folder
// path, encrypted as the profile asks; a streamed drop goes to an object key its caller made. The
// queue's worker must never take a plain folder for a folder key: it would upload under a
// half-plain key.
class UploadDestination {
public:
    // The bucket's top as a folder key: a file reference made without a folder.
    UploadDestination() = default;
    // A folder named by its object key, ending with "/" (none: the bucket's top).
    static UploadDestination intoFolderKey(std::optional<QString> folderKey);
    // A plain folder path, ending with "/" ("" for the top).
    static UploadDestination intoPlainFolder(QString plainFolder);
    static UploadDestination atObjectKey(QString objectKey);

    bool isPlainFolder() const { return kind_ == Kind::plainFolder; }
    // The object key a file of this name is stored under (the name is not used at an object key).
    QString objectKey(const QString& name, const StorageProfile& profile) const;
    // The plain path of a file of this name in a plain folder. Throws std::logic_error for the
    // other kinds, whose place is in its stored form.
    QString plainPath(const QString& name) const;
    // The folder key, plain folder or object key as given: the stored "parentId" of the transfer
    // queue, which holds no kind (a direct upload is stored with its local path as its task id).
    const std::optional<QString>& storedText() const { return place_; }

    bool operator==(const UploadDestination&) const = default;

private:
    enum class Kind { folderKey, plainFolder, objectKey };
    UploadDestination(Kind kind, std::optional<QString> place);

    Kind kind_ = Kind::folderKey;
    std::optional<QString> place_;
};

} // namespace tessary
