#pragma once

#include "browser/proxy/HttpRequestHead.h"
#include "browser/proxy/ProxyConnection.h"
#include "browser/proxy/ProxyResponse.h"
#include "storage/StorageProfile.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

namespace tessary {

// The name the proxy gives itself in the "via" header of its upstream requests and in the
// "warning" header of its answers.
inline constexpr QByteArrayView streamingProxyName("tessary");

// Answers one player request with the plaintext of an object in rclone's format, decrypted with
// `derivedKey` as it arrives. The request's query names the object: "apiurl", its presigned GET
// address, percent-decoded exactly once (a presigned address holds percent escapes of its own),
// and "nonce", the file's 24-byte nonce as URL-safe Base64. Only GET and HEAD are answered (405
// otherwise). A plaintext range maps onto the encrypted blocks that hold it; that range alone is
// fetched, or the whole object without a range for a read from the first block to the end (a
// HEAD fetches it too, as a presigned address signs its method), and the answer carries exactly
// the plaintext asked for, its length and range in plaintext terms. Refused with 500 before any
// upstream request: a missing or malformed parameter or range. 500 too when the storage service
// answers without a length, or a range without its range (logged on "instance" with the
// player's range), or with a status other than 200 or 206 (200 for the whole object); 416 for a range starting at or past the end of
// the plaintext. A block that fails authentication breaks the answer off after the bytes sent so
// far. Throws for the failures it does not answer itself; the connection answers them 500.
QCoro::Task<> streamingProxyHandler(SharedSecret derivedKey, HttpRequestHead request, ProxyResponse& response);

// streamingProxyHandler bound to the profile's derived key. Throws MissingEncryptionKeyError when
// the profile has none.
ProxyRequestHandler makeStreamingProxyHandler(const StorageProfile& profile);

} // namespace tessary
