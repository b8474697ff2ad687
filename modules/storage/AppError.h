#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tessary {

// The one error record for failures that reach a screen or a stored transfer. Thrown as an
// exception; its text form (what()) is its compact JSON text.
class AppError : public std::exception {
public:
    static QString defaultMessage() { return QStringLiteral("An unknown error occurred. Please try again."); }

    // A missing or empty message becomes defaultMessage().
    explicit AppError(const std::optional<QString>& message = std::nullopt);

    // Field-level messages keyed by form field name, in the order they were set.
    QList<QPair<QString, QString>> errors;
    QString message;
    int status = 500;
    bool isCancel = false;
    bool noInternet = false;
    std::optional<QUrl> uri;

    // Sets (or replaces) the message of one form field.
    void setFieldError(const QString& field, const QString& text);
    std::optional<QString> fieldError(const QString& field) const;

    nlohmann::ordered_json toJson() const;
    QString toJsonText() const;
    const char* what() const noexcept override;

private:
    mutable std::string whatText_;
};

AppError initAppError(const std::optional<QString>& message = std::nullopt);

} // namespace tessary
