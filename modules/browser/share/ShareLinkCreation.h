#pragma once

#include "browser/share/ShareLinkAddresses.h"
#include "storage/StorageProfile.h"

#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

class ShareLinkState;

// Where a new share's manifest goes: ".aashare/" + 12 lower-case letters and digits + "/files.json".
QString newShareManifestKey();

// Makes the state's files a share of the profile's bucket valid for expirySeconds: each file
// presigned (the state's copies; the entries of the listing never change), the manifest stored
// unencrypted under a new key through a presigned PUT, and the link to the viewer with the
// manifest's address; for a profile with an encryption key the link carries its derived key
// after "#". busy is on meanwhile and off on every path; a failure throws and leaves the link as
// it was. The presigner refuses an expiry below 1 s before anything is written.
QCoro::Task<> createShareLink(ShareLinkState& state, StorageProfile profile, qint64 expirySeconds,
                              ShareLinkAddresses addresses);

// The first file's presigned GET address as the link: the object's stored bytes, so an
// encrypted file downloads as ciphertext.
QCoro::Task<> createRawPresignedLink(ShareLinkState& state, StorageProfile profile, qint64 expirySeconds);

} // namespace tessary
