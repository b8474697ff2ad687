#pragma once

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

struct BootstrapMenuItem {
    std::optional<QString> label;
    std::optional<QString> action;
};

struct BootstrapMenuSection {
    QList<BootstrapMenuItem> items;
    std::optional<QString> name;
};

struct BootstrapLocale {
    std::optional<qint64> id;
    QString name;
    QString language;
    QDateTime createdAt;
    QDateTime updatedAt;
    QHash<QString, QString> lines;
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
    static inline const QString aboutSection = QStringLiteral("aboutSection");

    QString appName;
    QHash<QString, BootstrapMenuSection> menus; // every section sits at aboutSection
    QHash<QString, BootstrapLocale> locales;    // by language

    // A later section or locale replaces an earlier one at the same key.
    void indexMenus(const std::optional<QList<BootstrapMenuSection>>& sections);
    void indexLocales(const std::optional<QList<BootstrapLocale>>& list);
};

} // namespace tessary
