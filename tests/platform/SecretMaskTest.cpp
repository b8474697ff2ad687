// The one mask every outgoing text passes: each carrier of a secret loses its secret part and
// keeps the rest, plain texts pass unchanged, and a masked text stays as it is.
#include "platform/SecretMask.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

struct MaskCase {
    const char* in;
    const char* out;
};

const MaskCase maskCases[] = {
    // Profile fields as JSON: the S3 secret, the app's key material, session tokens.
    {R"({"keyId":"AKIA","applicationKey":"K005xyzzy/+q","endpoint":"s3.example.com"})",
     R"({"keyId":"AKIA","applicationKey":"***","endpoint":"s3.example.com"})"},
    {R"({"accessKey":"AKIA","secretKey":"wJalr\"q","encryptionKey":"pw","endpoint":"e"})",
     R"({"accessKey":"AKIA","secretKey":"***","encryptionKey":"***","endpoint":"e"})"},
    {R"({"rcloneDerivedKey": "c2VjcmV0", "sessionToken": "FQoG", "password":"x"})",
     R"({"rcloneDerivedKey": "***", "sessionToken": "***", "password":"***"})"},
    // Presigned addresses: signature, credential and session token go; the rest stays readable.
    {"GET https://s3.example.com/b/k.txt?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=AKIAEXAMPLE%2F20240501%2Fus-east-1%2Fs3%2Faws4_request&X-Amz-Date=20240501T000000Z&X-Amz-Expires=3600&X-Amz-SignedHeaders=host&X-Amz-Signature=0123abcd failed",
     "GET https://s3.example.com/b/k.txt?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=***&X-Amz-Date=20240501T000000Z&X-Amz-Expires=3600&X-Amz-SignedHeaders=host&X-Amz-Signature=*** failed"},
    {"url: http://127.0.0.1:9000/b/o?x-amz-signature=feed&x-amz-security-token=tok#frag",
     "url: http://127.0.0.1:9000/b/o?x-amz-signature=***&x-amz-security-token=***#frag"},
    {"The download URL is not valid: b/k?X-Amz-Signature=feed", "The download URL is not valid: b/k?X-Amz-Signature=***"},
    // ...also percent-encoded inside the local streaming proxy's address, once or twice.
    {"GET http://127.0.0.1:8080/stream?apiurl=https%3A%2F%2Fs3.example.com%2Fb%2Fk.mp4%3FX-Amz-Algorithm%3DAWS4-HMAC-SHA256%26X-Amz-Credential%3DAKIA%252F20240501%252Fus-east-1%26X-Amz-Security-Token%3DFQoG%252Bz%26X-Amz-Signature%3D0123abcd&range=0 failed",
     "GET http://127.0.0.1:8080/stream?apiurl=https%3A%2F%2Fs3.example.com%2Fb%2Fk.mp4%3FX-Amz-Algorithm%3DAWS4-HMAC-SHA256%26X-Amz-Credential%3D***%26X-Amz-Security-Token%3D***%26X-Amz-Signature%3D***&range=0 failed"},
    {"u=http%253A%252F%252Fh%252Fk%253FX-Amz-Signature%253Dabc%2526X-Amz-Date%253D1",
     "u=http%253A%252F%252Fh%252Fk%253FX-Amz-Signature%253D***%2526X-Amz-Date%253D1"},
    // ...and behind a proxy prefix, which only encodes the "&".
    {"http://proxy/?apiurl=http://storage:9000/b/k?X-Amz-Credential=AKIA%2F1%26X-Amz-Signature=abc%26X-Amz-Date=1",
     "http://proxy/?apiurl=http://storage:9000/b/k?X-Amz-Credential=***%26X-Amz-Signature=***%26X-Amz-Date=1"},
    // The local streaming proxy's addresses: their whole query, whichever way the presigned
    // address in it is encoded, and with or without a scheme or a name for the loopback host.
    // The token of their path lets any caller on the machine through, so it goes too.
    {"Playing http://localhost:11551/q7Vd-Kx_0abcdefghijklmnopqrstuvw?apiurl=http%3A%2F%2F127.0.0.1%3A9000%2Fb%2Fk.mp4%3FX-Amz-Date%3D20240501T000000Z%26X-Amz-Expires%3D604800&nonce=AAECAwQFBgcICQoLDA0ODxAREhMUFRYX failed",
     "Playing http://localhost:11551/***?*** failed"},
    {"GET 127.0.0.1:11551/tok?apiurl=http://h/b/k?X-Amz-Expires=60%26X-Amz-Date=1&nonce=AAEC\n[::1]:11551/tok?nonce=AAEC",
     "GET 127.0.0.1:11551/***?***\n[::1]:11551/***?***"},
    {"GET http://localhost:11551/q7Vd-Kx_0abcdefghijklmnopqrstuvw: 404", "GET http://localhost:11551/***: 404"},
    // Header lines, whatever the case of their names; Authorization values anywhere.
    {"Authorization: AWS4-HMAC-SHA256 Credential=AKIA/20240501/us-east-1/s3/aws4_request, SignedHeaders=host, Signature=abc\nnext line",
     "Authorization: ***\nnext line"},
    {R"({"authorization": "Bearer eyJhbGci", "host": "h"})", R"({"authorization": "***", "host": "h"})"},
    {"host: s3.example.com\nX-Amz-Security-Token: FQoGZXIvYXdz+E=\nx-amz-date: 20240501T000000Z",
     "host: s3.example.com\nX-Amz-Security-Token: ***\nx-amz-date: 20240501T000000Z"},
    {"x-amz-security-token:FQoG\r\nPASSWORD: hunter2 two\r\n", "x-amz-security-token:***\r\nPASSWORD: ***\r\n"},
    // ...and a header inside a line, to its end.
    {"PUT /b/k failed; sent host: s3.example.com x-amz-security-token: FQoG/x+z== x-amz-date: 1",
     "PUT /b/k failed; sent host: s3.example.com x-amz-security-token: ***"},
    {"headers {Host: h, X-Auth-Token: abc, def}\nnext", "headers {Host: h, X-Auth-Token: ***\nnext"},
    // XML credentials (an STS reply).
    {"<Credentials><AccessKeyId>ASIA1</AccessKeyId><SecretAccessKey>wJalr/K7</SecretAccessKey><SessionToken>FQoG+z==</SessionToken><Expiration>2024-05-01T00:00:00Z</Expiration></Credentials>",
     "<Credentials><AccessKeyId>ASIA1</AccessKeyId><SecretAccessKey>***</SecretAccessKey><SessionToken>***</SessionToken><Expiration>2024-05-01T00:00:00Z</Expiration></Credentials>"},
    // An address's credentials: the password goes, the user and host stay.
    {"fetch https://backup:s3cr%40t:x@s3.example.com:9000/b failed", "fetch https://backup:***@s3.example.com:9000/b failed"},
    {"s3://:k@h/b", "s3://:***@h/b"},
    // Command lines: options, bare argument pairs, environment, config lines, connection strings.
    {"rclone mount --crypt-password obscured1 --crypt-password2=obscured2 secret: /mnt",
     "rclone mount --crypt-password *** --crypt-password2=*** secret: /mnt"},
    {"--s3-secret-access-key 'wJalr XUtn' --s3-access-key-id AKIA", "--s3-secret-access-key *** --s3-access-key-id AKIA"},
    {"--s3-session-token=FQoG --s3-region us-east-1", "--s3-session-token=*** --s3-region us-east-1"},
    {R"(rclone config create vault crypt remote s3:b password Zx9_obscured password2 "two words" suffix none)",
     R"(rclone config create vault crypt remote s3:b password *** password2 *** suffix none)"},
    {"RCLONE_CONFIG_SECRET_PASSWORD=abc RCLONE_CONFIG_S3_SECRET_ACCESS_KEY=def RCLONE_CONFIG_S3_TYPE=s3",
     "RCLONE_CONFIG_SECRET_PASSWORD=*** RCLONE_CONFIG_S3_SECRET_ACCESS_KEY=*** RCLONE_CONFIG_S3_TYPE=s3"},
    {"[remote]\npassword = xyz\nremote = s3:bucket", "[remote]\npassword = ***\nremote = s3:bucket"},
    {":s3,access_key_id=AKIA,secret_access_key=wJalr:bucket/path", ":s3,access_key_id=AKIA,secret_access_key=***:bucket/path"},
    // Quoted values, also cut short by the end of the line, and values that hold ":" or ",".
    {R"(RCLONE_CONFIG_VAULT_PASSWORD="two words" rclone ls vault:)", "RCLONE_CONFIG_VAULT_PASSWORD=*** rclone ls vault:"},
    {"[s3]\nsecret_access_key = 'wJ alr'\nsession_token=\"FQoG cut", "[s3]\nsecret_access_key = ***\nsession_token=***"},
    {R"(:s3,access_key_id=AKIA,secret_access_key="wJ,al:r":bucket)", ":s3,access_key_id=AKIA,secret_access_key=***:bucket"},
    {"RCLONE_CONFIG_S3_SECRET_ACCESS_KEY=wJalr:XUtn,fE/K7 rclone lsd s3:", "RCLONE_CONFIG_S3_SECRET_ACCESS_KEY=*** rclone lsd s3:"},
    {"GET https://h/b/k?X-Amz-Security-Token=FQo:G,z&X-Amz-Date=1", "GET https://h/b/k?X-Amz-Security-Token=***&X-Amz-Date=1"},
    // Share links: the key after "#" goes, the link's data stays.
    {"Opening tessary://open/s/aHR0cHM6Ly9leGFtcGxlLmNvbS9t#c2VjcmV0LWtleV8tMQ failed",
     "Opening tessary://open/s/aHR0cHM6Ly9leGFtcGxlLmNvbS9t#*** failed"},
    {"https://share.example.com/s/aHR0cHM6Ly9o=#a2V5LWJ5dGVz=", "https://share.example.com/s/aHR0cHM6Ly9o=#***"},
    {"open?link=https%3A%2F%2Fshare.example.com%2Fs%2FaHR0cA%3D%3D%23a2V5%3D", "open?link=https%3A%2F%2Fshare.example.com%2Fs%2FaHR0cA%3D%3D%23***"},
    // JSON Web Tokens wherever they stand; the session's other texts by their names.
    {"Refresh with eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiJ1MSJ9.Zm9v_-bar failed at 10:00",
     "Refresh with *** failed at 10:00"},
    {"apikey: eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoiYW5vbiJ9.c2ln\nx-client: tessary",
     "apikey: ***\nx-client: tessary"},
    {R"({"register":"eyJhbGciOiJIUzI1NiJ9.eyJ1c2VySWQiOiJ1MSJ9.c2ln","session":"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1MSJ9.","x":1})",
     R"({"register":"***","session":"***","x":1})"},
    {R"({"access_token":"opaque-a","refresh_token":"opaque-r","expires_at":1700000600,"user":{"id":"u1","email":"ann@example.com"}})",
     R"({"access_token":"***","refresh_token":"***","expires_at":1700000600,"user":{"id":"u1","email":"ann@example.com"}})"},
    // A judgment: prose loses the word after "password" rather than a command line its secret.
    {"Changing the password is not available yet", "Changing the password *** not available yet"},

    // Plain texts pass unchanged: log lines, addresses without secrets, a folder named
    // "password" (a path segment is never an argument), words that only start like a secret.
    {"Uploaded 3 files to photos/2024 (12 MB)", "Uploaded 3 files to photos/2024 (12 MB)"},
    {"Sync of pair 4 finished: 0 conflicts", "Sync of pair 4 finished: 0 conflicts"},
    {"GET https://s3.example.com:9000/b/a%20b.jpg?versionId=3&list-type=2&prefix=x#top returned 404",
     "GET https://s3.example.com:9000/b/a%20b.jpg?versionId=3&list-type=2&prefix=x#top returned 404"},
    {"Uploaded /home/ann/password/notes.txt and /home/ann/password (2 files) to vault/password",
     "Uploaded /home/ann/password/notes.txt and /home/ann/password (2 files) to vault/password"},
    {"Passed: 12 checks, passed=12", "Passed: 12 checks, passed=12"},
    {"Sync token: 5 entries; content-type: text/plain, x-amz-date: 1; empty password=\"\"",
     "Sync token: 5 entries; content-type: text/plain, x-amz-date: 1; empty password=\"\""},
    {"http://localhost:115510/v?nonce=1 and http://localhost:8080/v?nonce=1", "http://localhost:115510/v?nonce=1 and http://localhost:8080/v?nonce=1"},
    {"Reporting to https://publickey@sentry.example.com/42", "Reporting to https://publickey@sentry.example.com/42"},
    {"<Error><Code>SignatureDoesNotMatch</Code><Message>Check your key</Message></Error>",
     "<Error><Code>SignatureDoesNotMatch</Code><Message>Check your key</Message></Error>"},
    {R"({"applicationKey":"","encryptionKey":null})", R"({"applicationKey":"","encryptionKey":null})"},
    {"Keys eyJ-shaped: eyJhbGciOiJIUzI1NiJ9 and heyJ.eyJ.x stay", "Keys eyJ-shaped: eyJhbGciOiJIUzI1NiJ9 and heyJ.eyJ.x stay"},
    {"", ""},
};

TEST(SecretMask, EveryCarrierLosesItsSecretAndPlainTextsStay)
{
    for (const MaskCase& c : maskCases) {
        const QString masked = maskSecrets(QString::fromUtf8(c.in));
        EXPECT_EQ(masked, QString::fromUtf8(c.out)) << c.in;
        EXPECT_EQ(maskSecrets(masked), masked) << "masked twice: " << c.in;
    }
}

// Presigned addresses in an error text lose their whole query, which is what makes them work;
// the rest of the text stays.
TEST(SecretMask, UrlQueriesAreMaskedWhole)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Error transferring http://127.0.0.1:9000/b/.aashare/x/files.json?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Date=1"
         " - server replied: Forbidden",
         "Error transferring http://127.0.0.1:9000/b/.aashare/x/files.json?*** - server replied: Forbidden"},
        {"two: https://a.example/k?x=1#frag and 'https://b.example/?y=2'",
         "two: https://a.example/k?***#frag and 'https://b.example/?***'"},
        {"no query: https://a.example/k.txt, what? nothing", "no query: https://a.example/k.txt, what? nothing"},
        {"fileUploadPut HTTP status code: 403", "fileUploadPut HTTP status code: 403"},
    };
    for (const auto& c : cases) {
        const QString masked = maskUrlQueries(QString::fromUtf8(c.in));
        EXPECT_EQ(masked, QString::fromUtf8(c.out)) << c.in;
        EXPECT_EQ(maskUrlQueries(masked), masked) << "masked twice: " << c.in;
    }
}

} // namespace
