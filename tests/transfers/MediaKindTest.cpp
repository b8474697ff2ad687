// The one typing of entries by name that uploads and listings share.
#include "transfers/MediaKind.h"

#include <gtest/gtest.h>
#include <vector>

using namespace tessary;

// Each path goes through mediaKindExtension and mediaKindForPath, then through entryTypeForPath,
// so the two routes to a kind cannot drift apart.
TEST(MediaKind, RulesInOrderWithTheCompiledMimeTable)
{
    // A path that no rule matches expects nullopt. That includes a name with no dot, a leading dot
    // as in "home/.bashrc", a trailing dot, and a dot that belongs to the folder as in
    // "dir.d/README".
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {QStringLiteral("film.MKV"), QStringLiteral("video")},
        {QStringLiteral("clip.webm"), QStringLiteral("video")},    // by MIME type
        {QStringLiteral("song.ogg"), QStringLiteral("audio")},     // by MIME type
        {QStringLiteral("song.ape"), QStringLiteral("audio")},
        {QStringLiteral("home/.bashrc"), std::nullopt},
        {QStringLiteral("backup.tar.gz"), QStringLiteral("archive")},
        {QStringLiteral("logo.svg"), QStringLiteral("image")},
        {QStringLiteral("data.json"), QStringLiteral("text")},
        {QStringLiteral("page.html"), QStringLiteral("text")},      // by MIME type
        {QStringLiteral("server.log"), QStringLiteral("text")},     // by MIME type
        {QStringLiteral("disk.iso"), QStringLiteral("archive")},
        {QStringLiteral("report.PDF"), QStringLiteral("pdf")},
        {QStringLiteral("notes.docx"), QStringLiteral("word")},
        {QStringLiteral("sheet.xlsx"), QStringLiteral("spreadsheet")},
        {QStringLiteral("deck.pptx"), QStringLiteral("powerPoint")},
        {QStringLiteral("LICENSE"), std::nullopt},
        {QStringLiteral("copy.LICENSE"), std::nullopt},             // the list's "LICENSE" never matches
        {QStringLiteral("code.ts"), std::nullopt},
        {QStringLiteral("file.xyz"), std::nullopt},
        {QStringLiteral("trailing."), std::nullopt},
        {QStringLiteral("dir.d/README"), std::nullopt},
        {QStringLiteral("photos/2024/a.JPG"), QStringLiteral("image")},
    };
    for (const auto& [path, kind] : cases) {
        const auto extension = mediaKindExtension(path);
        // A path without an extension never reaches mediaKindForPath and counts as having no kind.
        EXPECT_EQ(extension ? mediaKindForPath(*extension) : std::nullopt, kind) << path.toStdString();
        // Without a kind the entry type falls back to "file", so "code.ts" is nullopt in the line
        // above and "file" here.
        EXPECT_EQ(entryTypeForPath(path), kind.value_or(QStringLiteral("file"))) << path.toStdString();
    }
    // The text after the last dot counts, in lower case: "backup.tar.gz" gives "gz" and "a.JPG"
    // gives "jpg".
    EXPECT_EQ(mediaKindExtension(QStringLiteral("backup.tar.gz")), "gz");
    EXPECT_EQ(mediaKindExtension(QStringLiteral("photos/a.JPG")), "jpg");
}
