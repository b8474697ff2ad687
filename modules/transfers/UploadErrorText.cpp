/*
 * Turns a stored upload failure into text by rethrowing it and choosing by its type. Cancellations
 * and server responses get their own wording and no log line; other failures take their wording
 * from uploadFailureDetail and are logged. The exception pointer must not be null, as rethrowing a
 * null one is undefined.
 */
#include "transfers/UploadErrorText.h"

#include "platform/Logger.h"
#include "platform/SecretMask.h"
#include "storage/ObjectUploadError.h"
#include "storage/SorviError.h"

namespace tessary {

QString uploadFailureDetail(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ObjectUploadError& error) {
        return maskSecrets(QStringLiteral("Exception: ") + error.message());
    } catch (const std::exception& error) {
        return maskSecrets(QString::fromUtf8(error.what()));
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

AppError uploadFailureError(const std::exception_ptr& failure, const QString& fileLabel)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RequestCancelledError&) {
        return initAppError(QStringLiteral("Upload cancelled"));
    } catch (const S3ResponseError& response) {
        // A status of 0 or less is no HTTP code, so neither number nor message is shown; 404 gives
        // "HTTP response code: 404. Error: " and the masked message.
        if (response.status() <= 0)
            return initAppError(QStringLiteral("HTTP response error"));
        return initAppError("HTTP response code: " + QString::number(response.status()) +
                            ". Error: " + maskSecrets(response.message()));
    } catch (...) {
    }
    // Reached only through the empty catch-all above; the detail comes back already masked and
    // serves both the log and the returned error.
    const QString detail = uploadFailureDetail(failure);
    instanceLogger().warning("Upload transfer failed, file: " + fileLabel + "; Error: " + detail);
    return initAppError("Error: " + detail);
}

} // namespace tessary
