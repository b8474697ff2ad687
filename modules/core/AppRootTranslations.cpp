/*
 * Chooses a locale and loads its texts into a table that lookups read. init is pickLocale followed
 * by load; load can also be called by itself to change the locale.
 */
#include "core/AppRootTranslations.h"

#include "platform/Preferences.h"

#include <QFile>
#include <QLocale>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tessary {

QString AppRootTranslations::pickLocale() const
{
    const auto saved = Preferences::instance().stringValue(QStringLiteral("locale"));
    if (saved && supportedLocales.contains(*saved))
        return *saved;
    // Qt writes the locale with an underscore and the files use a hyphen: "en_US" becomes "en-US"
    // and matches, while "de_DE" becomes "de-DE" and falls back.
    const QString device = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
    return supportedLocales.contains(device) ? device : fallbackLocale;
}

QCoro::Task<> AppRootTranslations::init()
{
    co_await load(pickLocale());
}

QCoro::Task<> AppRootTranslations::load(QString locale)
{
    locale_ = std::move(locale);
    QFile file(QStringLiteral(":/qml/core/assets/i18n/%1.json").arg(locale_));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Missing translation file for " + locale_.toStdString());
    // With exceptions off, bad JSON yields a discarded value, which the object test below rejects
    // together with arrays and plain values.
    const auto json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (!json.is_object())
        throw std::runtime_error("Translation file for " + locale_.toStdString() + " is not a JSON object");
    // Cleared only after the file has proved usable, so a failed load keeps the earlier texts.
    // Nested objects and other values that are not strings are skipped.
    texts_.clear();
    for (const auto& [key, value] : json.items())
        if (value.is_string())
            texts_.insert(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
    co_return;
}

} // namespace tessary
