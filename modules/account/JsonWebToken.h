#pragma once

#include <QByteArrayView>
#include <QString>
#include <nlohmann/json.hpp>

namespace tessary {

// A JSON Web Token signed with HMAC-SHA-256 (JWS "HS256"), in compact form: Base64url without
// padding of the header {"alg":"HS256","typ":"JWT"}, of the claims as compact JSON in their
// given order, and of the HMAC over the first two parts joined by ".". Pure.
QString signHs256Token(const nlohmann::ordered_json& claims, QByteArrayView key);

} // namespace tessary
