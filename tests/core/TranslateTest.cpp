#include "core/Translate.h"

#include <gtest/gtest.h>

using namespace tessary;

TEST(Translate, ReplacesPlaceholdersLiterallyInArgumentOrder)
{
    const struct {
        QString text;
        TranslateArgs args;
        QString expected;
    } cases[] = {
        {"Queued :count item(s) for upload.", {{"count", "3"}}, "Queued 3 item(s) for upload."},
        {"Queued :count item(s) for upload.", {}, "Queued :count item(s) for upload."},
        {":counted", {{"count", "3"}}, "3ed"},
        // Every occurrence is replaced; a missing placeholder leaves the text alone.
        {":a and :a", {{"a", "x"}}, "x and x"},
        {"no placeholder", {{"name", "v"}}, "no placeholder"},
        {"Size :size", {{"missing", "1"}}, "Size :size"},
        // Map order decides when one name begins another.
        {":name :names", {{"name", "A"}, {"names", "B"}}, "A As"},
        {":name :names", {{"names", "B"}, {"name", "A"}}, "A B"},
        // Names and values are plain text, never patterns or back-references.
        {"x :a.b y", {{"a.b", "$1\\0"}}, "x $1\\0 y"},
        {"path :p", {{"p", "[.*]"}}, "path [.*]"},
        {QString(), {{"a", "b"}}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translate(c.text, c.args), c.expected) << c.text.toStdString();
    EXPECT_FALSE(translate(QString()).isNull());
}
