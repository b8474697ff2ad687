/*
 * Reads typed members out of one JSON object and throws JsonFieldError when a value has the wrong
 * kind. The typed readers look a key up through member(), which folds absent and null into one
 * case, and report a mismatch through fail(). The object is held by reference, so it must outlive
 * the reader.
 */
#include "platform/JsonFields.h"

#include <limits>

namespace tessary {

JsonFieldError::JsonFieldError(const QString& text, QString key) : std::runtime_error(text.toStdString()), key_(std::move(key))
{
}

JsonFields::JsonFields(const nlohmann::ordered_json& json, QString record) : json_(json), record_(std::move(record))
{
    if (!json_.is_object())
        throw JsonFieldError(record_ + QStringLiteral(" is not a JSON object"), QString());
}

const nlohmann::ordered_json* JsonFields::member(const char* key) const
{
    const auto it = json_.find(key);
    return it == json_.end() || it->is_null() ? nullptr : &*it;
}

void JsonFields::fail(const char* key, const char* expected) const
{
    const QString name = QString::fromUtf8(key);
    // The three-argument arg() fills all places in one pass, so a "%2" inside the record's name is
    // not replaced in turn.
    throw JsonFieldError(QStringLiteral("%1 member \"%2\" is not %3").arg(record_, name, QString::fromUtf8(expected)), name);
}

std::optional<QString> JsonFields::optionalText(const char* key) const
{
    const auto* value = member(key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        fail(key, "a text");
    return QString::fromStdString(value->get<std::string>());
}

std::optional<QByteArrayView> JsonFields::optionalUtf8(const char* key) const
{
    const auto* value = member(key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        fail(key, "a text");
    // get_ref gives the stored string itself, not a copy. The view is valid only while the JSON
    // value lives unchanged.
    const std::string& text = value->get_ref<const std::string&>();
    return QByteArrayView(text.data(), qsizetype(text.size()));
}

QString JsonFields::requiredText(const char* key) const
{
    // Null fails like a missing member, but an empty text is accepted.
    auto value = optionalText(key);
    if (!value)
        fail(key, "a text");
    return *value;
}

std::optional<qint64> JsonFields::optionalInteger(const char* key) const
{
    const auto* value = member(key);
    if (!value)
        return std::nullopt;
    // The parser keeps non-negative integers unsigned: one above the signed range would wrap.
    const bool outOfRange = value->is_number_unsigned() &&
                            value->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max());
    // 9223372036854775808 is held unsigned and exceeds the maximum by one, so it fails; -5 is held
    // signed and passes; 1.0 is a float and fails the integer test.
    if (!value->is_number_integer() || outOfRange)
        fail(key, "an integer in the signed 64-bit range");
    return value->get<qint64>();
}

std::optional<bool> JsonFields::optionalBool(const char* key) const
{
    const auto* value = member(key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        fail(key, "a boolean");
    return value->get<bool>();
}

std::optional<QDateTime> JsonFields::optionalDate(const char* key) const
{
    // A member that is not a text already fails in optionalText; one such as "yesterday" gets past
    // it and fails the validity test below.
    const auto text = optionalText(key);
    if (!text)
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!time.isValid())
        fail(key, "an ISO 8601 date");
    return time;
}

} // namespace tessary
