#pragma once

#include "storage/ObjectUpload.h"
#include "storage/StorageProfile.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace tessary {

// What an upload the app was closed in may already have stored: whether the object under
// `objectKey` is byte for byte what uploadObject of the local file would have written, so the
// upload need not be sent again. The object must have the size the upload sends and an ETag equal
// to the one the server gives those bytes (the MD5 of a single PUT, or the MD5 of the part MD5s
// with "-" and their count for a multipart upload). Encrypted content is sealed anew with the
// nonce the stored object carries (read with a ranged GET of its header) and must also carry the
// app's metadata header with `appVersion`, as the upload writes it. Reads the whole file, on the
// calling thread. Completes with the stored object's ETag when it matches, none when it differs
// or is absent (as also for an ETag the server makes otherwise, encrypted at rest with its own
// key). Request failures propagate.
QCoro::Task<std::optional<UploadResult>> findStoredUpload(StorageProfile profile, QString objectKey, QString localFile,
                                                          QString appVersion);

} // namespace tessary
