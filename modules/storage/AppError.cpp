/*
 * Keeps the details of a failure and renders them as JSON: toJson() builds the object,
 * toJsonText() makes it one line, and what() stores that line as bytes in the exception.
 */
#include "storage/AppError.h"

namespace tessary {

AppError::AppError(const std::optional<QString>& message)
    : message(message && !message->isEmpty() ? *message : defaultMessage())
{
}

void AppError::setFieldError(const QString& field, const QString& text)
{
    // A field already present is replaced where it stands, so it keeps its place in the order.
    for (auto& entry : errors) {
        if (entry.first == field) {
            entry.second = text;
            return;
        }
    }
    errors.append({field, text});
}

std::optional<QString> AppError::fieldError(const QString& field) const
{
    for (const auto& entry : errors) {
        if (entry.first == field)
            return entry.second;
    }
    return std::nullopt;
}

nlohmann::ordered_json AppError::toJson() const
{
    auto fields = nlohmann::ordered_json::object();
    for (const auto& [field, text] : errors)
        fields[field.toStdString()] = text.toStdString();
    nlohmann::ordered_json json;
    json["errors"] = fields;
    json["message"] = message.toStdString();
    json["status"] = status;
    json["isCancel"] = isCancel;
    json["noInternet"] = noInternet;
    // A missing address is written as null, so the key is present either way.
    json["uri"] = uri ? nlohmann::ordered_json(uri->toString().toStdString()) : nlohmann::ordered_json();
    return json;
}

QString AppError::toJsonText() const
{
    // Invalid UTF-8 is replaced instead of making dump() throw; the indent of -1 gives the compact
    // form.
    return QString::fromStdString(toJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

const char* AppError::what() const noexcept
{
    // An exception leaving a noexcept function would end the process, so a failure to build the
    // text falls back to a fixed word.
    try {
        whatText_ = toJsonText().toStdString();
    } catch (...) {
        whatText_ = "AppError";
    }
    // The pointer refers to a member that each call rewrites, so it holds only until the next
    // what() call or the end of this object.
    return whatText_.c_str();
}

AppError initAppError(const std::optional<QString>& message)
{
    return AppError(message);
}

} // namespace tessary
