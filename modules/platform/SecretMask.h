#pragma once

#include <QString>
#include <QtGlobal>

namespace tessary {

// The port of the local decrypting streaming proxy (browser/proxy/StreamingProxy.h). Its addresses
// carry the proxy's token in their path and an object's presigned address and nonce in their
// query, so the mask hides both.
inline constexpr quint16 streamingProxyPort = 11551;

// What stands in a text where a secret was.
inline constexpr QLatin1StringView secretMarker("***");

// The one mask for every text that leaves the process: log records, crash reports, signing
// error texts and the error kept with each transfer. It replaces the secret part of each carrier
// with secretMarker and keeps the rest, so the text still says what happened:
// - values named as secrets (a name holding "password"/"pass", "secret", "token", "signature",
//   "credential", "encryptionKey", "derivedKey" or "applicationKey", in any case) as JSON members,
//   XML elements, "--name value" options, "name=value" pairs with their whole value, quoted or up
//   to the next blank or "&" (also percent-encoded once or twice, as a presigned address nested in
//   another address's query carries them; a parameter of an rclone connection string ends at ","
//   or ":"), header lines at the start of a line ("password: v", "x-amz-security-token: v") and
//   hyphenated headers inside a line ("... x-amz-security-token: v"), to the end of the line;
// - Authorization header values anywhere, to the end of the line;
// - a bare "password v" argument pair, as in a command line. Prose pays for this with the word
//   after "password" ("the password *** not available"), which costs a word, never a secret; a
//   path segment named "password" is a folder and stays;
// - the password of an address's credentials ("https://id:***@host");
// - the key after "#" of a share link (".../s/<data>#***");
// - a JSON Web Token wherever it stands ("eyJ...eyJ...sig"): access tokens, the account
//   service's key and request tokens travel in this form under names no rule above knows;
// - the path token and the whole query of any address on streamingProxyPort
//   ("http://localhost:11551/***?***"), with or without a scheme: the token lets any caller on the
//   machine through, and the query holds a presigned address in whatever encoding its writer chose.
// Masking a masked text changes nothing. Pure and safe to call from any thread.
QString maskSecrets(const QString& text);

// Every address's whole query replaced with secretMarker ("https://host/b/key?***"), for texts
// that may hold a presigned address, which works for anyone holding it until it expires: its
// query is what makes it work, so none of it is kept. Masking twice changes nothing.
QString maskUrlQueries(const QString& text);

} // namespace tessary
