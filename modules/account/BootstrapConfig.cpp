#include "account/BootstrapConfig.h"

namespace tessary {

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void mismatch(const char* key, const char* expected)
{
    throw BootstrapFormatError(std::string("Bootstrap member \"") + key + "\" is not " + expected);
}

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
        return BootstrapMenuItem{optionalText(item, "label"), optionalText(item, "action")};
    });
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

// The user record is not kept, but a malformed one still fails the read.
void checkUser(const Json& json)
{
    for (const char* key : {"id", "available_space"})
        optionalInteger(json, key);
    for (const char* key : {"username", "first_name", "last_name", "gender", "email", "language", "country",
                            "timezone", "avatar", "display_name", "access_token", "fcm_token"})
        optionalText(json, key);
    requiredDate(json, "created_at");
    requiredDate(json, "updated_at");
    if (const auto verified = optionalText(json, "email_verified_at"))
        date(*verified, "email_verified_at");
}

} // namespace

BootstrapData BootstrapData::fromResponse(const Json& response)
{
    object(response, "bootstrap text");
    optionalText(response, "status");
    optionalText(response, "message");
    const Json* payload = member(response, "boostrapData");
    if (!payload)
        payload = member(response, "data");
    const Json& data = payload ? object(*payload, "data") : response;

    BootstrapData result;
    result.menus = optionalList<BootstrapMenuSection>(data, "menus", readSection);
    result.locales = optionalList<BootstrapLocale>(data, "locales", readLocale);
    if (const Json* settings = member(data, "settings"))
        result.settings = object(*settings, "settings");
    if (const Json* user = member(data, "user"))
        checkUser(object(*user, "user"));
    return result;
}

void BootstrapConfig::indexMenus(const std::optional<QList<BootstrapMenuSection>>& sections)
{
    for (const auto& section : sections.value_or(QList<BootstrapMenuSection>{}))
        menus.insert(aboutSection, section);
}

void BootstrapConfig::indexLocales(const std::optional<QList<BootstrapLocale>>& list)
{
    for (const auto& locale : list.value_or(QList<BootstrapLocale>{}))
        locales.insert(locale.language, locale);
}

} // namespace tessary
