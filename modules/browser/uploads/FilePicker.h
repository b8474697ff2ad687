#pragma once

#include "browser/uploads/FolderUploads.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <optional>
#include <stdexcept>

namespace tessary {

// What the file picker hands back: local paths where the user's files are reached by path, the
// files' contents (name, length, a read stream) on the web. Both empty when nothing was picked.
struct PickedFiles {
    QStringList paths;
    QList<DroppedWebFile> streams;

    bool isEmpty() const { return paths.isEmpty() && streams.isEmpty(); }
};

// A picker that cannot be shown; the text says why, for the user.
class FilePickerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's pickers of local files and folders for uploads.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    // Any file type, several files at once; contents are not read into memory.
    virtual QCoro::Task<PickedFiles> pickFiles() = 0;
    // A folder's path; none when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> pickDirectory() = 0;
};

// The pickers of QtQuick.Dialogs (the desktop's own where its platform theme offers them, else
// Qt Quick's), shown on the root navigator's window. A dialog whose window goes away counts as
// cancelled. Throws FilePickerError without a window or when the dialog does not open.
class DialogFilePicker final : public FilePicker {
public:
    QCoro::Task<PickedFiles> pickFiles() override;
    QCoro::Task<std::optional<QString>> pickDirectory() override;
};

} // namespace tessary
