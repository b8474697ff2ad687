/*
 * Pins down how AppError fills in its defaults, turns itself into JSON text and behaves as an
 * exception. The JSON checks compare whole strings, so key order and escaping count as much as the
 * values.
 */
#include "storage/AppError.h"

#include <gtest/gtest.h>

using namespace tessary;

TEST(AppError, MissingOrEmptyMessageBecomesTheDefault)
{
    // A missing optional and a present but empty string have to end the same way, so a caller need
    // not tell them apart.
    for (const auto& message : {std::optional<QString>(), std::optional<QString>(QString())}) {
        const AppError error = initAppError(message);
        EXPECT_EQ(error.message, QStringLiteral("An unknown error occurred. Please try again."));
        EXPECT_EQ(error.status, 500);
        EXPECT_FALSE(error.isCancel);
        EXPECT_FALSE(error.noInternet);
        EXPECT_TRUE(error.errors.isEmpty());
    }
    EXPECT_EQ(initAppError(QStringLiteral("Bucket not found")).message, QStringLiteral("Bucket not found"));
}

TEST(AppError, JsonTextIsItsTextForm)
{
    // A default-constructed error already carries the default message and status 500, as the
    // expected text shows.
    AppError error;
    error.setFieldError(QStringLiteral("endpoint"), QStringLiteral("x"));
    const std::string expected = R"({"errors":{"endpoint":"x"},"message":"An unknown error occurred. Please try again.",)"
                                 R"("status":500,"isCancel":false,"noInternet":false,"uri":null})";
    EXPECT_EQ(error.toJsonText().toStdString(), expected);
    // what() returns the same JSON as toJsonText(), not the bare message, so a logged exception
    // shows status and field errors too.
    EXPECT_EQ(std::string(error.what()), expected);

    // Field errors keep the order they were set in; setting one again replaces its text.
    AppError form(QStringLiteral("Check the form \"now\""));
    form.setFieldError(QStringLiteral("keyId"), QStringLiteral("Required"));
    form.setFieldError(QStringLiteral("bucket"), QStringLiteral("Invalid"));
    // Set a second time after bucket, keyId still comes first in the JSON below, now with "Too
    // short".
    form.setFieldError(QStringLiteral("keyId"), QStringLiteral("Too short"));
    form.noInternet = true;
    EXPECT_EQ(form.message, QStringLiteral("Check the form \"now\""));
    EXPECT_EQ(form.fieldError(QStringLiteral("keyId")), QStringLiteral("Too short"));
    EXPECT_FALSE(form.fieldError(QStringLiteral("endpoint")).has_value());
    EXPECT_EQ(form.toJsonText().toStdString(),
              R"({"errors":{"keyId":"Too short","bucket":"Invalid"},"message":"Check the form \"now\"",)"
              R"("status":500,"isCancel":false,"noInternet":true,"uri":null})");
}

TEST(AppError, IsThrownAndCaughtAsAnException)
{
    try {
        throw initAppError(QStringLiteral("Connection timed out"));
    } catch (const std::exception& error) {
        // The cast succeeds only if the caught object is still a full AppError behind the
        // std::exception reference.
        ASSERT_NE(dynamic_cast<const AppError*>(&error), nullptr);
        // rfind with position 0 tests for a prefix: it can match at the very start or not at all.
        EXPECT_EQ(std::string(error.what()).rfind(R"({"errors":{},"message":"Connection timed out",)", 0), 0u);
    }
}
