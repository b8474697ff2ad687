#include "platform/SecretMask.h"

#include <QList>
#include <QRegularExpression>

namespace tessary {

namespace {

struct Carrier {
    QRegularExpression pattern;
    QString replacement;
};

// Names match in any case; "^" anchors at every line start.
QRegularExpression carrierPattern(const QString& pattern)
{
    QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::MultilineOption);
    expression.optimize();
    return expression;
}

const QList<Carrier>& carriers()
{
    // A name that names a secret: passwords (rclone's "pass", "password2"; not "passed"), secret
    // keys, session tokens, presigned signatures and credentials, and the app's own key material.
    static const QString secretName = QStringLiteral(
        "[\\w-]*?(?:pass(?:word|phrase|wd)?(?![a-z])|secret|token|signature|credential"
        "|(?:encryption|derived|application)[-_]?key)[\\w-]*");

    // "=" and "&" as they appear in a query, and in a query percent-encoded into another address's
    // query once ("%3D", "%26") or twice ("%253D", "%2526").
    static const QString assignment = QStringLiteral("(?:=|%(?:25)?3D)");
    // A value up to the next blank, "&" (also percent-encoded) or quote: ":" and "," are part of
    // it ("password=ab:cd,ef" loses all of "ab:cd,ef"). Only a parameter of an rclone connection
    // string (":s3,secret_access_key=v:bucket") ends at "," or ":", as rclone reads it; rclone
    // wants such a value quoted when it holds either.
    static const QString queryValue = QStringLiteral("(?:(?!%(?:25)?26)[^\\s&;\"'#<>])+");
    static const QString parameterValue = QStringLiteral("[^\\s&,;:\"'#<>]+");
    // A quoted value, to its closing quote or, cut short, the end of the line.
    static const QString quotedValue = QStringLiteral("(?:\"[^\"\\r\\n]+\"?|'[^'\\r\\n]+'?)");

    // One value a command line passes: quoted, or up to the next blank.
    static const QString argumentValue = QStringLiteral("(?:\"[^\"]*\"|'[^']*'|[^\\s\"'=:]\\S*)");

    // The start of a streaming proxy address up to its port, as a group left open.
    static const QString streamingProxyAddress =
        QStringLiteral("((?:[a-z][a-z0-9+.-]*://)?(?:[\\w.-]+|\\[[0-9a-f:.]+\\]):%1(?![0-9])").arg(streamingProxyPort);

    static const QString afterGroup = QStringLiteral("\\1") + secretMarker;
    static const QString insideElement = QStringLiteral("<\\1>") + secretMarker + QStringLiteral("</\\1>");

    // The order matters where carriers overlap: a whole Authorization value goes before its
    // "Signature=" part would be masked alone.
    static const QList<Carrier> list = {
        // Authorization header values anywhere, to the end of the line or of a quoted value.
        {carrierPattern(QStringLiteral("(\\bauthorization\\b\"?[ \\t]*[:=][ \\t]*\"?)[^\"\\r\\n]+")), afterGroup},
        // Header lines: "x-amz-security-token: v", "password: v".
        {carrierPattern(QStringLiteral("^([ \\t]*%1[ \\t]*:[ \\t]*)\\S[^\\r\\n]*").arg(secretName)), afterGroup},
        // A header inside a line ("sent host: h x-amz-security-token: v"), to the end of the line
        // as a header value runs. Only a hyphenated name is taken for a header there: a bare word
        // before ": " is prose or an rclone remote ("mount secret: /mnt").
        {carrierPattern(QStringLiteral("((?<![\\w-])(?=[\\w-]*-)%1[ \\t]*:[ \\t]+)\\S[^\\r\\n]*").arg(secretName)),
         afterGroup},
        // XML elements: <SecretAccessKey>v</SecretAccessKey>, <SessionToken>v</SessionToken>.
        {carrierPattern(QStringLiteral("<(%1)>[^<]+</\\1>").arg(secretName)), insideElement},
        // JSON members: "applicationKey": "v".
        {carrierPattern(QStringLiteral("(\"%1\"\\s*:\\s*\")(?:[^\"\\\\]|\\\\.)+").arg(secretName)), afterGroup},
        // Command-line options: --crypt-password v, --s3-secret-access-key=v.
        {carrierPattern(QStringLiteral("(--%1(?:=|[ \\t]+))(?:\"[^\"]*\"|'[^']*'|[^\\s\"']+)").arg(secretName)),
         afterGroup},
        // A bare argument pair: "password v" (not a path segment named "password").
        {carrierPattern(QStringLiteral("((?<![-\\w/\\\\.])\\w*pass(?:word|phrase|wd)\\d*[ \\t]+)%1").arg(argumentValue)),
         afterGroup},
        // name=value pairs: queries (X-Amz-Signature=v, also nested and percent-encoded),
        // environment variables, config lines (password = v), connection strings.
        {carrierPattern(QStringLiteral("((?<![-\\w,])%1[ \\t]*%2[ \\t]*)(?:%3|%4)")
                            .arg(secretName, assignment, quotedValue, queryValue)),
         afterGroup},
        {carrierPattern(QStringLiteral("((?<=,)%1[ \\t]*%2[ \\t]*)(?:%3|%4)")
                            .arg(secretName, assignment, quotedValue, parameterValue)),
         afterGroup},
        // The password of an address's credentials: https://id:v@host.
        {carrierPattern(QStringLiteral("([a-z][a-z0-9+.-]*://[^\\s/?#@:\"'<>]*:)[^\\s/?#@\"'<>]+(?=@)")), afterGroup},
        // A share link's key: .../s/<data>#<key>, also percent-encoded.
        {carrierPattern(QStringLiteral("((?:/|%2F)s(?:/|%2F)[\\w%=-]+(?:#|%23))(?:[\\w=-]|%3D)+")), afterGroup},
        // A streaming proxy address: the token of its path and its whole query,
        // http://localhost:11551/<token>?v, 127.0.0.1:11551/<token>?v.
        {carrierPattern(streamingProxyAddress + QStringLiteral("[^\\s?#\"'<>]*\\?)[^\\s#\"'<>]+")), afterGroup},
        {carrierPattern(streamingProxyAddress + QStringLiteral("/)[^\\s?#\"'<>/:]+")), afterGroup},
        // A JSON Web Token anywhere (a session's access token, the account service's anonymous
        // key, a hosted-storage request token): header and claims both start as '{"' encoded.
        {carrierPattern(QStringLiteral("(?<![\\w-])eyJ[\\w-]*\\.eyJ[\\w-]*\\.[\\w-]*")), QString(secretMarker)},
    };
    return list;
}

const QRegularExpression& addressQuery()
{
    static const QRegularExpression pattern = carrierPattern(
        QStringLiteral("([a-z][a-z0-9+.-]*://[^\\s?#\"'<>]*\\?)[^\\s#\"'<>]+"));
    return pattern;
}

} // namespace

QString maskUrlQueries(const QString& text)
{
    QString masked = text;
    return masked.replace(addressQuery(), QStringLiteral("\\1") + secretMarker);
}

QString maskSecrets(const QString& text)
{
    QString masked = text;
    for (const Carrier& carrier : carriers())
        masked.replace(carrier.pattern, carrier.replacement);
    return masked;
}

} // namespace tessary
