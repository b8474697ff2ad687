/*
 * Reads what kind of failure an exception_ptr holds and turns it into masked text, a yes or no, or
 * an AppError. Each look at the error rethrows it inside a local try block and lets the catch
 * clauses pick by type, so nothing escapes to the caller. The pointer must not be null, since
 * std::rethrow_exception requires a held exception.
 */
#include "transfers/DownloadErrors.h"

#include "platform/SecretMask.h"
#include "storage/SorviError.h"

namespace tessary {

QString downloadErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return maskSecrets(QString::fromUtf8(exception.what()));
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

namespace {

// Catches by const reference, so a class derived from E counts as a match too.
template<typename E>
bool isError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The two status-carrying types are unrelated catch clauses here, so both are tried; any other
// exception gives false.
bool isForbidden(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DownloadStatusError& status) {
        return status.status() == 403;
    } catch (const S3ResponseError& response) {
        return response.status() == 403;
    } catch (...) {
        return false;
    }
}

} // namespace

bool isDownloadCancellation(const std::exception_ptr& error)
{
    return isError<RequestCancelledError>(error);
}

AppError mapDownloadError(const std::exception_ptr& error)
{
    if (isError<DownloadConnectionClosedError>(error))
        return AppError(QStringLiteral("Download connection closed"));
    if (isDownloadCancellation(error)) {
        AppError cancelled(QStringLiteral("Download cancelled"));
        cancelled.isCancel = true;
        return cancelled;
    }
    if (isForbidden(error)) {
        AppError forbidden(QStringLiteral("Forbidden 403"));
        forbidden.status = 403;
        return forbidden;
    }
    return AppError("Error: " + downloadErrorText(error));
}

} // namespace tessary
