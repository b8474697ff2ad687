// Keys and plain paths walked as texts.
#include "transfers/EntryPath.h"

#include <gtest/gtest.h>
#include <vector>

using namespace tessary;

// Both functions are plain string operations, so the table compares their results as text, and the
// loop below applies the parent step repeatedly.
TEST(EntryPath, SegmentsAndParentsAsTextsWithWalksThatEndAtTheRoot)
{
    struct Case {
        QString path, last, parent;
    };
    // One trailing slash is ignored before the split, so "a/b/" and "a/b" both give "b" and "a/".
    // Doubled slashes are not collapsed: "a//" has an empty last segment and the parent "a/".
    const std::vector<Case> cases{
        {"a/b/", "b", "a/"},  {"a/b", "b", "a/"},   {"c.txt", "c.txt", ""}, {"a/", "a", ""},
        {"/x", "x", "/"},     {"/", "", ""},        {"/a/b/", "b", "/a/"},  {"a//b", "b", "a//"},
        {"a//", "", "a/"},    {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lastPathSegment(c.path), c.last) << c.path.toStdString();
        EXPECT_EQ(parentFolderKey(c.path), c.parent) << c.path.toStdString();
    }
    for (QString path : {QStringLiteral("/x"), QStringLiteral("//a//b//"), QStringLiteral("a/b/c.txt")}) {
        int steps = 0;
        for (; !path.isEmpty(); ++steps) {
            const QString parent = parentFolderKey(path);
            // A parent no shorter than its path could keep this loop running forever, so the
            // assertion ends the test there.
            ASSERT_LT(parent.size(), path.size()) << path.toStdString();
            path = parent;
        }
        EXPECT_LE(steps, 8);
    }
}
