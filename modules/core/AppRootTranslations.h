#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

namespace tessary {

// The translation wrapper around the root view: picks the locale (the saved "locale" preference,
// else the device locale, each only when supported exactly; else en-US) and loads its JSON file
// from the app's assets/i18n folder ("en-US.json").
class AppRootTranslations {
public:
    static inline const QStringList supportedLocales{QStringLiteral("en-US")};
    static inline const QString fallbackLocale = QStringLiteral("en-US");

    // Throws std::runtime_error when the locale's file is missing or not a JSON object.
    QCoro::Task<> init();
    // Loads that locale's file, failing as init does.
    QCoro::Task<> load(QString locale);
    bool isLoaded() const { return !texts_.isEmpty(); }

    const QString& locale() const { return locale_; }
    // The text of the key, or the key itself when the file has none.
    QString text(const QString& key) const { return texts_.value(key, key); }

private:
    QString pickLocale() const;

    QString locale_;
    QHash<QString, QString> texts_;
};

} // namespace tessary
