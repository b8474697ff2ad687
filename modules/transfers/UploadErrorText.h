#pragma once

#include "storage/AppError.h"

#include <QString>
#include <exception>

namespace tessary {

// The text form of an upload failure as stored and logged: an ObjectUploadError reads
// "Exception: " + its message, any other exception its own text; its secrets are masked
// (platform/SecretMask.h).
QString uploadFailureDetail(const std::exception_ptr& failure);

// The error an upload ends with after `failure`, first match wins:
// - its cancel token fired (RequestCancelledError): "Upload cancelled";
// - the server answered with an error status (S3ResponseError): "HTTP response code: " + status +
//   ". Error: " + what the server said, or "HTTP response error" without a status;
// - anything else: "Error: " + uploadFailureDetail, and the WARNING "Upload transfer failed,
//   file: " + fileLabel + "; Error: " + the detail on the "instance" logger.
// When the upload already reported an error event of its own before failing, this second message
// is the one the transfer ends with ("Error: Exception: fileUploadPut HTTP status code: 403").
AppError uploadFailureError(const std::exception_ptr& failure, const QString& fileLabel);

} // namespace tessary
