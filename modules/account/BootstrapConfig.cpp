/*
 * Reads bootstrap JSON into typed records, writes such records back, and indexes menus and locales
 * for lookup. BootstrapData::fromResponse picks the payload object and passes its lists through
 * optionalList, which hands each element to readSection or readLocale. The small readers share one
 * rule: member treats null as missing, and a value of the wrong type ends in mismatch, whose
 * exception aborts the whole read. The toJson methods write unset optional values as null, which
 * the optional readers accept again.
 */
#include "account/BootstrapConfig.h"

#include "platform/SecretBytes.h"

namespace tessary {

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void mismatch(const char* key, const char* expected)
{
    throw BootstrapFormatError(std::string("Bootstrap member \"") + key + "\" is not " + expected);
}

// Returns a pointer into object, valid while that tree lives unchanged. Null and missing both give
// nullptr, so the required readers refuse either and the optional ones return empty.
const Json* member(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

QString requiredText(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value || !value->is_string())
        mismatch(key, "a text");
    return QString::fromStdString(value->get<std::string>());
}

std::optional<QString> optionalText(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        mismatch(key, "a text");
    return QString::fromStdString(value->get<std::string>());
}

// The number must be written as an integer: 3 is accepted, 3.0 is not.
std::optional<qint64> optionalInteger(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number_integer())
        mismatch(key, "an integer");
    return value->get<qint64>();
}

QDateTime date(const QString& text, const char* key)
{
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        mismatch(key, "an ISO 8601 date");
    return time;
}

QDateTime requiredDate(const Json& object, const char* key)
{
    return date(requiredText(object, key), key);
}

const Json& object(const Json& value, const char* what)
{
    if (!value.is_object())
        mismatch(what, "an object");
    return value;
}

// A missing or null list gives an empty optional, while [] gives a list without elements. Elements
// must be objects, and the error for one that is not carries the key of the list. If read throws,
// the elements gathered so far are dropped with the list.
template<typename T, typename Read>
std::optional<QList<T>> optionalList(const Json& parent, const char* key, Read read)
{
    const Json* value = member(parent, key);
    if (!value)
        return std::nullopt;
    if (!value->is_array())
        mismatch(key, "a list");
    QList<T> list;
    for (const Json& element : *value)
        list.append(read(object(element, key)));
    return list;
}

BootstrapMenuSection readSection(const Json& json)
{
    BootstrapMenuSection section;
    const auto items = optionalList<BootstrapMenuItem>(json, "items", [](const Json& item) {
        return BootstrapMenuItem{optionalText(item, "label"), optionalText(item, "action"), std::nullopt};
    });
    // optionalList lets a missing list pass, but a section must have one; [] is enough.
    if (!items)
        mismatch("items", "a list");
    section.items = *items;
    section.name = optionalText(json, "name");
    return section;
}

BootstrapLocale readLocale(const Json& json)
{
    BootstrapLocale locale;
    locale.id = optionalInteger(json, "id");
    locale.name = requiredText(json, "name");
    locale.language = requiredText(json, "language");
    locale.createdAt = requiredDate(json, "created_at");
    locale.updatedAt = requiredDate(json, "updated_at");
    if (const Json* lines = member(json, "lines")) {
        for (const auto& [key, value] : object(*lines, "lines").items()) {
            if (value.is_null())
                continue; // entries without a value are dropped, the rest kept
            if (!value.is_string())
                mismatch("lines", "a map of texts");
            locale.lines.insert(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
        }
    }
    return locale;
}

// An absent date gives an empty optional, but a present one that cannot be parsed fails as in
// requiredDate.
std::optional<QDateTime> optionalDate(const Json& object, const char* key)
{
    const std::optional<QString> text = optionalText(object, key);
    return text ? std::optional(date(*text, key)) : std::nullopt;
}

Json textOrNull(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json();
}

Json integerOrNull(const std::optional<qint64>& value)
{
    return value ? Json(*value) : Json();
}

// Moves the time to UTC first, so the offset it was read with is lost but the instant stays: a
// time of 12:00:00+02:00 is written as 10:00:00.000Z.
std::string dateText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

} // namespace

BootstrapData BootstrapData::fromResponse(const Json& response)
{
    object(response, "bootstrap text");
    // These two are read for their type checks alone: a numeric status fails the whole read, while
    // a missing one passes.
    optionalText(response, "status");
    optionalText(response, "message");
    // Since member skips null, a null "boostrapData" next to an object in "data" selects the
    // latter. With neither key the response itself is the payload, so its own menus and locales
    // count.
    const Json* payload = member(response, "boostrapData");
    if (!payload)
        payload = member(response, "data");
    const Json& data = payload ? object(*payload, "data") : response;

    BootstrapData result;
    result.menus = optionalList<BootstrapMenuSection>(data, "menus", readSection);
    result.locales = optionalList<BootstrapLocale>(data, "locales", readLocale);
    // Without settings the field stays a null JSON value, not an empty object.
    if (const Json* settings = member(data, "settings"))
        result.settings = object(*settings, "settings");
    // The user is not kept, but a malformed one still fails the read.
    if (const Json* user = member(data, "user"))
        BootstrapUser::fromJson(object(*user, "user"));
    return result;
}

// Each section goes in under the one position, so a list of three leaves only the third.
void BootstrapConfig::indexMenus(const std::optional<QList<BootstrapMenuSection>>& sections)
{
    for (const auto& section : sections.value_or(QList<BootstrapMenuSection>{}))
        menus.insert(BootstrapMenuSection::aboutSection, section);
}

// Nothing is cleared first, so languages absent from the list keep their earlier entry; of two
// locales for "en" the later one stays.
void BootstrapConfig::indexLocales(const std::optional<QList<BootstrapLocale>>& list)
{
    for (const auto& locale : list.value_or(QList<BootstrapLocale>{}))
        locales.insert(locale.language, locale);
}

Json BootstrapMenuItem::toJson() const
{
    // Each inner pair starts with a string, which makes the library build an object from the list
    // rather than an array.
    return Json{{"label", textOrNull(label)}, {"action", textOrNull(action)}, {"icon", textOrNull(icon)}};
}

Json BootstrapMenuSection::toJson() const
{
    // Started as an array so that a section without items writes [] and not null, which
    // readSection would refuse.
    Json itemList = Json::array();
    for (const BootstrapMenuItem& item : items)
        itemList.push_back(item.toJson());
    return Json{{"position", position.toStdString()}, {"items", std::move(itemList)}, {"name", textOrNull(name)}};
}

Json BootstrapLocale::toJson() const
{
    // An object from the start, so no lines gives {} rather than null. The keys come in the hash's
    // order, which is not fixed.
    Json lineMap = Json::object();
    for (auto it = lines.cbegin(); it != lines.cend(); ++it)
        lineMap[it.key().toStdString()] = it.value().toStdString();
    return Json{{"id", integerOrNull(id)},           {"name", name.toStdString()},
                {"created_at", dateText(createdAt)}, {"updated_at", dateText(updatedAt)},
                {"language", language.toStdString()}, {"lines", std::move(lineMap)}};
}

BootstrapUser BootstrapUser::fromJson(const Json& json)
{
    object(json, "user");
    BootstrapUser user;
    user.id = optionalInteger(json, "id");
    user.availableSpace = optionalInteger(json, "available_space");
    user.username = optionalText(json, "username");
    user.firstName = optionalText(json, "first_name");
    user.lastName = optionalText(json, "last_name");
    user.gender = optionalText(json, "gender");
    user.email = optionalText(json, "email");
    user.language = optionalText(json, "language");
    user.country = optionalText(json, "country");
    user.timezone = optionalText(json, "timezone");
    user.avatar = optionalText(json, "avatar");
    user.displayName = optionalText(json, "display_name");
    // The plain text is wiped once its bytes are in the secret; without the member the optional
    // stays empty.
    if (std::optional<QString> token = optionalText(json, "access_token")) {
        user.accessToken = SharedSecret(SecretBytes::fromUtf8(*token));
        wipe(*token);
    }
    user.fcmToken = optionalText(json, "fcm_token");
    // These two dates are the only members a user must have.
    user.createdAt = requiredDate(json, "created_at");
    user.updatedAt = requiredDate(json, "updated_at");
    user.emailVerifiedAt = optionalDate(json, "email_verified_at");
    return user;
}

// Puts the access token into the tree as plain text, so the caller has to treat the result as a
// secret.
Json BootstrapUser::toJson() const
{
    return Json{
        {"id", integerOrNull(id)},
        {"available_space", integerOrNull(availableSpace)},
        {"username", textOrNull(username)},
        {"first_name", textOrNull(firstName)},
        {"last_name", textOrNull(lastName)},
        {"gender", textOrNull(gender)},
        {"email", textOrNull(email)},
        {"language", textOrNull(language)},
        {"country", textOrNull(country)},
        {"timezone", textOrNull(timezone)},
        {"avatar", textOrNull(avatar)},
        {"display_name", textOrNull(displayName)},
        {"access_token", accessToken ? Json(std::string(accessToken->view().data(), accessToken->view().size())) : Json()},
        {"fcm_token", textOrNull(fcmToken)},
        {"created_at", dateText(createdAt)},
        {"updated_at", dateText(updatedAt)},
        {"email_verified_at", emailVerifiedAt ? Json(dateText(*emailVerifiedAt)) : Json()},
    };
}

} // namespace tessary
