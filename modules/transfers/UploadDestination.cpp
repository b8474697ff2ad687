/*
 * Pairs an optional text with a kind that says how to read it, and derives object keys from the
 * two. Callers pick the kind through the static functions, as the constructor taking one is
 * private, and objectKey then joins, encrypts or returns the text accordingly.
 */
#include "transfers/UploadDestination.h"

#include "storage/RemotePath.h"
#include "transfers/UploadSetup.h"

#include <stdexcept>

namespace tessary {

UploadDestination::UploadDestination(Kind kind, std::optional<QString> place) : kind_(kind), place_(std::move(place))
{
}

UploadDestination UploadDestination::intoFolderKey(std::optional<QString> folderKey)
{
    return UploadDestination(Kind::folderKey, std::move(folderKey));
}

UploadDestination UploadDestination::intoPlainFolder(QString plainFolder)
{
    return UploadDestination(Kind::plainFolder, std::move(plainFolder));
}

UploadDestination UploadDestination::atObjectKey(QString objectKey)
{
    return UploadDestination(Kind::objectKey, std::move(objectKey));
}

QString UploadDestination::objectKey(const QString& name, const StorageProfile& profile) const
{
    switch (kind_) {
    case Kind::folderKey:
        return objectKeyInFolder(place_.value_or(QString()), name, profile);
    case Kind::plainFolder:
        // The folder and the name are joined first and encrypted as one path.
        return encryptRemotePath(plainPath(name), profile);
    case Kind::objectKey:
        return place_.value_or(QString());
    }
    throw std::logic_error("upload destination of no kind");
}

QString UploadDestination::plainPath(const QString& name) const
{
    if (kind_ != Kind::plainFolder)
        throw std::logic_error("only a plain folder destination has a plain path");
    // The parts are joined without a separator, so the folder must bring its own: "Photos/" and
    // "a.jpg" give "Photos/a.jpg", but "Photos" would give "Photosa.jpg".
    return place_.value_or(QString()) + name;
}

} // namespace tessary
