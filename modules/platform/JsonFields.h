#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace tessary {

// A record read from JSON (a stored row, a received manifest, a listing) with a member that is
// missing or of the wrong kind. The text names the record and the member.
class JsonFieldError : public std::runtime_error {
public:
    JsonFieldError(const QString& text, QString key);
    // The member at fault; empty when the record itself is not an object.
    const QString& key() const { return key_; }

private:
    QString key_;
};

// Readers of one member of a JSON object, for every record read from JSON from storage profiles up.
// A null member counts as absent; a present member of another kind throws JsonFieldError, so a bad
// value never turns into a default silently. A value that is not an object fails every read.
// `record` names what is read ("Remote entry"); texts name the member, never quote its value.
class JsonFields {
public:
    JsonFields(const nlohmann::ordered_json& json, QString record);

    std::optional<QString> optionalText(const char* key) const;
    QString requiredText(const char* key) const;
    // A text member's UTF-8 bytes where the tree holds them, for values no copy may keep (keys).
    std::optional<QByteArrayView> optionalUtf8(const char* key) const;
    // Only JSON integers within the signed 64-bit range: 1.5, 1.0 and 2^63 fail.
    std::optional<qint64> optionalInteger(const char* key) const;
    std::optional<bool> optionalBool(const char* key) const;
    // ISO 8601 text with or without milliseconds, with "Z", an offset, or no zone (local time).
    std::optional<QDateTime> optionalDate(const char* key) const;
    // The member itself; none when absent or null.
    const nlohmann::ordered_json* member(const char* key) const;

private:
    [[noreturn]] void fail(const char* key, const char* expected) const;

    const nlohmann::ordered_json& json_;
    QString record_;
};

} // namespace tessary
