#pragma once

#include <QString>
#include <stdexcept>

namespace tessary {

// A failure of an object upload that is not an S3 reply or a connection failure: a bad argument,
// the upload policy of the profile, a reply without the value the upload needs, or the server's
// refusal of the single PUT ("fileUploadPut HTTP status code: 403").
class ObjectUploadError : public std::runtime_error {
public:
    explicit ObjectUploadError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The source did not deliver the size declared for it (a file changed while it was read, or a
// read failed). Nothing of such an upload is completed.
class ObjectUploadSourceError : public ObjectUploadError {
public:
    using ObjectUploadError::ObjectUploadError;
};

} // namespace tessary
