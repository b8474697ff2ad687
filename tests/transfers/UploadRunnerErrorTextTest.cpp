/*
 * Checks how an upload failure, passed on as an exception pointer, turns into the message kept
 * with the transfer and, for some kinds, a warning in the log. A table pairs failures with both
 * expected texts, and one loop feeds them through uploadFailureError while a listener collects
 * what is logged.
 */
#include "transfers/UploadErrorText.h"

#include "platform/Logger.h"
#include "storage/ObjectUploadError.h"
#include "storage/SorviError.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

// The error is stored under its concrete type E, so code that rethrows the pointer can tell the
// kinds apart by their catch clauses.
template<typename E>
std::exception_ptr failureOf(E error)
{
    return std::make_exception_ptr(std::move(error));
}

} // namespace

TEST(UploadErrorText, eachKindOfFailureEndsWithItsOwnTextAndOnlyTheRestIsLogged)
{
    Error denied;
    denied.code = QStringLiteral("AccessDenied");
    denied.message = QStringLiteral("Access Denied");
    struct Case {
        std::exception_ptr failure;
        QString message;
        QString warning; // empty: nothing logged
    };
    // Cancellations and S3 responses expect no log line, while the other kinds expect a warning
    // naming the file. A response with status 0 and no parsed error gives a text without a code.
    const Case cases[] = {
        {failureOf(RequestCancelledError()), QStringLiteral("Upload cancelled"), {}},
        {failureOf(S3ResponseError(QStringLiteral("Access Denied"), 403, denied)),
         QStringLiteral("HTTP response code: 403. Error: Access Denied"), {}},
        {failureOf(S3ResponseError(QStringLiteral("no reply"), 0, std::nullopt)), QStringLiteral("HTTP response error"), {}},
        {failureOf(ObjectUploadError(QStringLiteral("fileUploadPut HTTP status code: 403"))),
         QStringLiteral("Error: Exception: fileUploadPut HTTP status code: 403"),
         QStringLiteral("WARNING Upload transfer failed, file: a.txt; Error: Exception: fileUploadPut HTTP status code: 403")},
        {failureOf(S3NetworkError(QStringLiteral("Connection refused"))),
         QStringLiteral("Error: SorviError: Connection refused"),
         QStringLiteral("WARNING Upload transfer failed, file: a.txt; Error: SorviError: Connection refused")},
        // A presigned URL in a failure's text keeps its signature out of the transfer and the log,
        // also when it is nested in the streaming proxy's address.
        {failureOf(std::runtime_error("PUT http://h/b/k?X-Amz-Signature=abc failed")),
         QStringLiteral("Error: PUT http://h/b/k?X-Amz-Signature=*** failed"),
         QStringLiteral("WARNING Upload transfer failed, file: a.txt; Error: PUT http://h/b/k?X-Amz-Signature=*** failed")},
        {failureOf(ObjectUploadError(QStringLiteral("PUT b/k?apiurl=http%3A%2F%2Fh%2Fk%3FX-Amz-Signature%3Dabc failed"))),
         QStringLiteral("Error: Exception: PUT b/k?apiurl=http%3A%2F%2Fh%2Fk%3FX-Amz-Signature%3D*** failed"),
         QStringLiteral("WARNING Upload transfer failed, file: a.txt; Error: Exception: PUT b/k?apiurl=http%3A%2F%2Fh%2Fk%3FX-Amz-Signature%3D*** failed")},
        {failureOf(S3ResponseError(QStringLiteral("Denied for X-Amz-Security-Token=tok"), 403, denied)),
         QStringLiteral("HTTP response code: 403. Error: Denied for X-Amz-Security-Token=***"), {}},
    };
    for (const Case& c : cases) {
        QStringList logged;
        // The listener captures this round's list by reference, so it is removed before the round
        // ends. A later case then neither writes to a dead list nor sees foreign lines.
        const int listener = RootLogger::addListener([&](const LogRecord& record) {
            logged.append(record.level.name + u' ' + record.message);
        });
        const AppError error = uploadFailureError(c.failure, QStringLiteral("a.txt"));
        RootLogger::removeListener(listener);
        EXPECT_EQ(error.message, c.message);
        // Comparing whole lists also catches a warning logged twice or an unexpected one.
        EXPECT_EQ(logged, c.warning.isEmpty() ? QStringList() : QStringList{c.warning}) << c.message.toStdString();
    }
}
