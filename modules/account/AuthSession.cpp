/*
 * Converts an account session between JSON and typed records, for service replies and for the text
 * kept in secure storage. AuthSession::fromText parses the stored text and hands the tree to
 * AuthSession::fromJson, which reads tokens and expiry itself and leaves the user to
 * AccountUser::fromJson; toText builds the same shape in the other direction. An unfit member
 * raises JsonFieldError, so a caller gets a whole session or none.
 */
#include "account/AuthSession.h"

#include "platform/JsonFields.h"
#include "platform/SecretBytes.h"

namespace tessary {

namespace {

using Json = nlohmann::ordered_json;

const char* const accessTokenKey = "access_token";
const char* const refreshTokenKey = "refresh_token";

// A token is a non-empty text; its bytes go into a self-wiping holder.
SharedSecret requiredToken(const JsonFields& fields, const char* key)
{
    QString text = fields.requiredText(key);
    if (text.isEmpty())
        throw JsonFieldError(QStringLiteral("Account session member \"%1\" is empty").arg(QString::fromUtf8(key)),
                             QString::fromUtf8(key));
    SecretBytes bytes = SecretBytes::fromUtf8(text);
    wipe(text);
    return SharedSecret(std::move(bytes));
}

// The result refers into json, so it must not outlive the tree passed in. A null member is refused
// like a missing one, since neither is an object.
const Json& requiredObject(const Json& json, const char* key, const QString& record)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_object())
        throw JsonFieldError(QStringLiteral("%1 member \"%2\" is not an object").arg(record, QString::fromUtf8(key)),
                             QString::fromUtf8(key));
    return *it;
}

// A missing member or one of another kind is left alone: get_ref would throw on a non-string, and
// this also runs while another exception is being handled.
void wipeToken(Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it != json.end() && it->is_string())
        wipe(it->get_ref<std::string&>());
}

// Built from data and length, so the view needs no terminating null.
std::string utf8(const SharedSecret& secret)
{
    return std::string(secret.view().data(), size_t(secret.size()));
}

} // namespace

AccountUser AccountUser::fromJson(const Json& json)
{
    const JsonFields fields(json, QStringLiteral("Account user"));
    AccountUser user;
    user.id = fields.requiredText("id");
    user.email = fields.optionalText("email");
    // A missing list and a null one both mean no factors; toJson writes either back as [].
    const auto factors = json.find("factors");
    if (factors == json.end() || factors->is_null())
        return user;
    if (!factors->is_array())
        throw JsonFieldError(QStringLiteral("Account user member \"factors\" is not a list"), QStringLiteral("factors"));
    for (const Json& item : *factors) {
        const JsonFields factor(item, QStringLiteral("Account factor"));
        user.factors.append({factor.requiredText("id"), factor.requiredText("factor_type"), factor.requiredText("status")});
    }
    return user;
}

Json AccountUser::toJson() const
{
    Json json;
    json["id"] = id.toStdString();
    json["email"] = email ? Json(email->toStdString()) : Json();
    json["factors"] = Json::array();
    for (const AccountFactor& factor : factors)
        json["factors"].push_back(Json{{"id", factor.id.toStdString()},
                                       {"factor_type", factor.factorType.toStdString()},
                                       {"status", factor.status.toStdString()}});
    return json;
}

AuthSession AuthSession::fromJson(const Json& json)
{
    const QString record = QStringLiteral("Account session");
    const JsonFields fields(json, record);
    AuthSession session;
    session.accessToken = requiredToken(fields, accessTokenKey);
    session.refreshToken = requiredToken(fields, refreshTokenKey);
    const std::optional<qint64> expiresAt = fields.optionalInteger("expires_at");
    if (!expiresAt)
        throw JsonFieldError(record + QStringLiteral(" member \"expires_at\" is not an integer"), QStringLiteral("expires_at"));
    session.expiresAt = *expiresAt;
    session.user = AccountUser::fromJson(requiredObject(json, "user", record));
    return session;
}

AuthSession AuthSession::fromText(QString text)
{
    QByteArray bytes = text.toUtf8();
    wipe(text);
    // With exceptions switched off, broken JSON yields a discarded value instead of a throw, so
    // the bytes are wiped on that path too.
    Json json = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    wipe(bytes);
    const auto wipeTokens = [&json] {
        if (json.is_object()) {
            wipeToken(json, accessTokenKey);
            wipeToken(json, refreshTokenKey);
        }
    };
    try {
        // A discarded value is replaced by null, which fails as a JsonFieldError like any other
        // non-object.
        AuthSession session = fromJson(json.is_discarded() ? Json() : json);
        wipeTokens();
        return session;
    } catch (...) {
        wipeTokens();
        throw;
    }
}

QString AuthSession::toText() const
{
    Json json;
    json[accessTokenKey] = utf8(accessToken);
    json[refreshTokenKey] = utf8(refreshToken);
    json["expires_at"] = expiresAt;
    json["user"] = user.toJson();
    // The dump must come before the wiping, which overwrites the strings the tree still holds.
    std::string text = json.dump();
    wipeToken(json, accessTokenKey);
    wipeToken(json, refreshTokenKey);
    QString result = QString::fromStdString(text);
    wipe(text);
    return result;
}

} // namespace tessary
