#pragma once

#include "platform/SharedSecret.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace tessary {

// A bootstrap text whose members do not have the expected types.
class BootstrapFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Each record writes itself back with the keys it is read from (toJson); dates as ISO 8601 in UTC.

// An entry of a menu section. Named apart from the About page's MenuItemRecord (core/AboutPage.h):
// two classes of one name in one namespace would share their inline functions in the app library.
struct BootstrapMenuItem {
    std::optional<QString> label;
    std::optional<QString> action;
    // The name of a Material icon. A bootstrap text cannot supply one: empty when read.
    std::optional<QString> icon;

    nlohmann::ordered_json toJson() const; // "label", "action", "icon"
};

struct BootstrapMenuSection {
    static inline const QString aboutSection = QStringLiteral("aboutSection");

    QString position = aboutSection; // the only position there is; not read, always this
    QList<BootstrapMenuItem> items;
    std::optional<QString> name;

    nlohmann::ordered_json toJson() const; // "position", "items", "name"
};

struct BootstrapLocale {
    std::optional<qint64> id;
    QString name;
    QString language;
    QDateTime createdAt;
    QDateTime updatedAt;
    QHash<QString, QString> lines;

    nlohmann::ordered_json toJson() const; // "id", "name", "created_at", "updated_at", "language", "lines"
};

// The user a bootstrap text may describe. Its access token is a secret: held as one, never
// logged, written only by toJson.
struct BootstrapUser {
    std::optional<qint64> id;
    std::optional<qint64> availableSpace;
    std::optional<QString> username;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> gender;
    std::optional<QString> email;
    std::optional<QString> language;
    std::optional<QString> country;
    std::optional<QString> timezone;
    std::optional<QString> avatar;
    std::optional<QString> displayName;
    std::optional<SharedSecret> accessToken;
    std::optional<QString> fcmToken;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> emailVerifiedAt;

    // Throws BootstrapFormatError on a type mismatch.
    static BootstrapUser fromJson(const nlohmann::ordered_json& json);
    // All 17 keys, the unset ones as null.
    nlohmann::ordered_json toJson() const;
};

// The payload of a bootstrap text. The user record it may carry is checked and dropped.
struct BootstrapData {
    std::optional<QList<BootstrapMenuSection>> menus;
    std::optional<QList<BootstrapLocale>> locales;
    nlohmann::ordered_json settings;

    // Reads "boostrapData" (spelled so), else "data", else the object itself. Throws
    // BootstrapFormatError on a type mismatch anywhere in it.
    static BootstrapData fromResponse(const nlohmann::ordered_json& response);
};

// The app configuration the root view gets: the app name, the menu sections by position and the
// locales by language.
struct BootstrapConfig {
    QString appName;
    QHash<QString, BootstrapMenuSection> menus; // by position: every section sits at aboutSection
    QHash<QString, BootstrapLocale> locales;    // by language

    // A later section or locale replaces an earlier one at the same key.
    void indexMenus(const std::optional<QList<BootstrapMenuSection>>& sections);
    void indexLocales(const std::optional<QList<BootstrapLocale>>& list);
};

} // namespace tessary
