/*
 * Pins the rules that decide how the rows, tiles and body of a listing look and react. Most are
 * plain functions checked by tables, where a row gives the input and the expected result, and some
 * of them also read the platform, which the table sets by an override. One fixture differs: it
 * runs real loads over a browser state and samples the body as a load starts and after it ends, to
 * show that each kind of listing feeds the body rule properly.
 */
#include "browser/preview/DownloadProgress.h"
#include "browser/listing/DriveEntryListModel.h"
#include "browser/search/EntryNameHighlight.h"
#include "browser/listing/EntrySubtitle.h"
#include "browser/screens/EntryListing.h"
#include "browser/listing/EntryTapRule.h"
#include "browser/thumbnails/EntryThumbnailRule.h"
#include "browser/listing/FileTypeIcon.h"
#include "browser/listing/ListingBody.h"
#include "core/RouteTable.h"
#include "core/Router.h"
#include "platform/Platform.h"
#include "support/Async.h"
#include "support/BrowserStateFixture.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QScopeGuard>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

using Kind = LocationKind;

class ListingViewRulesTest : public ::testing::Test {
protected:
    // The table loops leave the last row's platform in force, so it is undone here once for all
    // tests.
    void TearDown() override { Platform::resetOverride(); }
};

TEST_F(ListingViewRulesTest, gridColumnsFollowTheScreensWidth)
{
    // Each limit belongs to the smaller count: 1200 still gives 4 columns and 1201 gives 5, and
    // likewise at 1000 and 600.
    const std::pair<double, int> cases[] = {{1201, 5}, {1200, 4}, {1001, 4}, {1000, 3}, {601, 3}, {600, 2}, {320, 2}};
    for (const auto& [width, columns] : cases)
        EXPECT_EQ(entryGridColumns(width), columns) << width;
}

// Every kind has its own asset, hyphenated; anything else, "file" included, is the default icon;
// only videos are tinted, and the named sizes and a given dimension decide the square.
TEST_F(ListingViewRulesTest, fileTypeIconsNameTheirAssetAndTint)
{
    // The match is exact, including case: "Folder" gets the default icon, as an absent type does.
    // The camel case of "powerPoint" becomes "power-point" in the file name.
    const std::pair<std::optional<QString>, QString> assets[] = {
        {QStringLiteral("folder"), "assets/icons/folder-file-custom.svg"},
        {QStringLiteral("pdf"), "assets/icons/pdf-file-custom.svg"},
        {QStringLiteral("image"), "assets/icons/image-file-custom.svg"},
        {QStringLiteral("word"), "assets/icons/word-file-custom.svg"},
        {QStringLiteral("text"), "assets/icons/text-file-custom.svg"},
        {QStringLiteral("spreadsheet"), "assets/icons/spreadsheet-file-custom.svg"},
        {QStringLiteral("powerPoint"), "assets/icons/power-point-file-custom.svg"},
        {QStringLiteral("audio"), "assets/icons/audio-file-custom.svg"},
        {QStringLiteral("video"), "assets/icons/video-file-custom.svg"},
        {QStringLiteral("archive"), "assets/icons/archive-file-custom.svg"},
        {QStringLiteral("file"), "assets/icons/default-file-custom.svg"},
        {QStringLiteral("Folder"), "assets/icons/default-file-custom.svg"},
        {std::nullopt, "assets/icons/default-file-custom.svg"},
    };
    for (const auto& [type, asset] : assets) {
        const FileTypeIcon icon = fileTypeIcon(type);
        EXPECT_EQ(icon.asset, asset) << type.value_or("absent").toStdString();
        // The asset is one of the module's resources.
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/qml/browser/") + icon.asset)) << icon.asset.toStdString();
        // An absent type compares unequal to "video", so the row without a type expects no tint.
        EXPECT_EQ(icon.tint.has_value(), type == QStringLiteral("video")) << icon.asset.toStdString();
    }
    // The number holds alpha first, then red, green and blue, so FF at the front means opaque.
    EXPECT_EQ(fileTypeIcon(QStringLiteral("video")).tint, QColor::fromRgba(0xFF3B82F6));
    EXPECT_EQ(fileTypeIcon(QStringLiteral("pdf"), SvgFileTypeThumbSize::tiny).dimension, 17);
    EXPECT_EQ(fileTypeIcon(QStringLiteral("pdf"), SvgFileTypeThumbSize::small).dimension, 26);
    EXPECT_EQ(fileTypeIcon(QStringLiteral("pdf"), SvgFileTypeThumbSize::big).dimension, 74);
    // Without a named size the icon is as large as a big one.
    EXPECT_EQ(fileTypeIcon(QStringLiteral("pdf")).dimension, 74);
    // A given dimension wins over the named size: 38 here, not the 17 of tiny.
    EXPECT_EQ(fileTypeIcon(QStringLiteral("pdf"), SvgFileTypeThumbSize::tiny, 38).dimension, 38);
    EXPECT_EQ(fileTypeIcon(QStringLiteral("pdf")).source(), QUrl("qrc:/qml/browser/assets/icons/pdf-file-custom.svg"));
    // A tinted icon goes through an image provider and not straight to the resource. A provider is
    // handed only the id part of the URL, so the colour has to travel in it, behind the question
    // mark.
    EXPECT_EQ(fileTypeIcon(QStringLiteral("video")).source(),
              QUrl("image://tintedsvg/qml/browser/assets/icons/video-file-custom.svg?ff3b82f6"));
}

// Rule 1 in the albums, rule 2 for what has no thumbnail on the platform, rule 3 in a versioned
// trash, rule 4 otherwise.
TEST_F(ListingViewRulesTest, thumbnailRuleByTypeLocationAndPlatform)
{
    using T = EntryThumbnailKind;
    struct Case {
        PlatformKind platform;
        std::optional<Kind> location;
        QString type;
        std::optional<bool> versioning;
        T expected;
    };
    // The order of the rules shows where two of them apply. A pdf in the albums is a gallery asset
    // although it has no thumbnail elsewhere, so rule 1 comes first. A video has a thumbnail on
    // each platform tried except the web. In the trash an unset versioning counts like true, and
    // only false brings the thumbnail back. A missing location is treated like an ordinary folder.
    const Case cases[] = {
        {PlatformKind::Linux, Kind::DeviceAlbumsLocation, "pdf", true, T::galleryAsset},
        {PlatformKind::Android, Kind::DeviceAlbumsLocation, "video", true, T::galleryAsset},
        {PlatformKind::Linux, Kind::RootLocation, "pdf", true, T::fileTypeIcon},
        {PlatformKind::Linux, Kind::RootLocation, "folder", true, T::fileTypeIcon},
        {PlatformKind::Linux, Kind::RootLocation, "image", true, T::thumbnail},
        {PlatformKind::Linux, std::nullopt, "image", true, T::thumbnail},
        {PlatformKind::Linux, Kind::FolderLocation, "video", true, T::thumbnail},
        {PlatformKind::MacOS, Kind::FolderLocation, "video", true, T::thumbnail},
        {PlatformKind::Web, Kind::FolderLocation, "video", true, T::fileTypeIcon},
        {PlatformKind::Android, Kind::FolderLocation, "video", true, T::thumbnail},
        {PlatformKind::IOS, Kind::RecentLocation, "video", true, T::thumbnail},
        {PlatformKind::IOS, Kind::RecentLocation, "image", true, T::thumbnail},
        {PlatformKind::Linux, Kind::TrashRootLocation, "image", true, T::fileTypeIcon},
        {PlatformKind::Linux, Kind::TrashFolderLocation, "image", std::nullopt, T::fileTypeIcon},
        {PlatformKind::Android, Kind::TrashRootLocation, "video", true, T::fileTypeIcon},
        {PlatformKind::Linux, Kind::TrashRootLocation, "image", false, T::thumbnail},
        {PlatformKind::Android, Kind::TrashFolderLocation, "video", false, T::thumbnail},
    };
    for (const Case& c : cases) {
        Platform::overrideForTesting(c.platform);
        EXPECT_EQ(entryThumbnailKind(c.location, c.type, c.versioning), c.expected)
            << Platform::name().toStdString() << " " << (c.location ? int(*c.location) : -1) << " " << c.type.toStdString();
    }
}

TEST_F(ListingViewRulesTest, parentPathLineShowsWhereAListingMixesFolders)
{
    const auto entryAt = [](const QString& path) {
        RemoteEntry entry;
        entry.id = path;
        entry.filePath = path;
        return entry;
    };
    struct Case {
        Kind location;
        std::optional<bool> versioning;
        QString path;
        QString expected;
    };
    // The parent is shown only where rows come from different folders. For "docs/sub/" the closing
    // slash is not taken as a separator, or the parent would come out as "docs/sub" and not
    // "docs". An entry at the top has an empty parent. The trash root shows the line when
    // versioning is unset but not when it is false, and a folder inside the trash does not show
    // it.
    const Case cases[] = {
        {Kind::RecentLocation, true, "docs/2024/report.pdf", "docs/2024"},
        {Kind::RecentLocation, true, "report.pdf", ""},
        {Kind::RecentLocation, true, "docs/sub/", "docs"},
        {Kind::SearchResultsLocation, true, "docs/report.pdf", "docs"},
        {Kind::TrashRootLocation, std::nullopt, "docs/report.pdf", "docs"},
        {Kind::TrashRootLocation, false, "docs/report.pdf", ""},
        {Kind::TrashFolderLocation, true, "docs/report.pdf", ""},
        {Kind::FolderLocation, true, "docs/report.pdf", ""},
        {Kind::RootLocation, true, "docs/report.pdf", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entryParentPathLine(entryAt(c.path), c.location, c.versioning), c.expected)
            << int(c.location) << " " << c.path.toStdString();
}

// The detail line of the listing rows per location, date and size (the row's subtitle role), and
// the album rule beside it.
TEST_F(ListingViewRulesTest, detailLinesPerLocationDateAndSize)
{
    // Built in local time, so the expected text holds in whatever time zone the test runs.
    const QDateTime local(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::LocalTime);
    struct Case {
        QString type;
        bool fullDate;
        std::optional<QDateTime> date;
        std::optional<qint64> size;
        QString expected;
    };
    // Sizes count in steps of 1024: 2048 is a whole 2 KB and has no decimals, 1536 is 1.5 and gets
    // two. The dot stands only between two parts, never beside a single one. A size of 0 is a
    // known size and is shown, while an absent one is left out. A folder has no line even when
    // date and size are set.
    const Case cases[] = {
        {"pdf", false, local, 2048, "Mar 05 2024 \u00B7 2 KB"},
        {"pdf", true, local, 2048, "Tue, 05 Mar 2024 14:07:09 \u00B7 2 KB"},
        {"pdf", false, std::nullopt, 1536, "1.50 KB"},
        {"pdf", false, local, std::nullopt, "Mar 05 2024"},
        {"pdf", false, std::nullopt, std::nullopt, ""},
        {"pdf", false, local, 0, "Mar 05 2024 \u00B7 0 B"},
        {"folder", false, local, 2048, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entrySubtitleText(c.type, c.date, c.size, c.fullDate), c.expected) << c.expected.toStdString();

    // The album rule: the stored instant's own date, no local conversion; both parts or nothing.
    RemoteEntry photo;
    photo.id = QStringLiteral("asset-1");
    photo.type = QStringLiteral("image");
    // This instant is 04:30 on January 1, 2025 in UTC. A conversion to UTC or to a zone further
    // east would print the next day and year, so "Dec 31 2024" proves that the stored offset is
    // kept.
    photo.updatedAt = QDateTime(QDate(2024, 12, 31), QTime(23, 30), QTimeZone(-5 * 3600));
    photo.fileSize = 3 * 1024 * 1024;
    EXPECT_EQ(albumEntrySubtitleText(photo, QStringLiteral("MMM dd yyyy")), QStringLiteral("Dec 31 2024 \u00B7 3 MB"));
    // Without a date the size is dropped too, unlike in entrySubtitleText(), which shows the part
    // it has.
    RemoteEntry undated = photo;
    undated.updatedAt.reset();
    EXPECT_EQ(albumEntrySubtitleText(undated, QStringLiteral("MMM dd yyyy")), QString());
    RemoteEntry sizeless = photo;
    sizeless.fileSize.reset();
    EXPECT_EQ(albumEntrySubtitleText(sizeless, QStringLiteral("MMM dd yyyy")), QString());
    // The copy keeps its date and size, so only the type can empty the line.
    RemoteEntry folder = photo;
    folder.type = QStringLiteral("folder");
    EXPECT_EQ(albumEntrySubtitleText(folder, QStringLiteral("MMM dd yyyy")), QString());
}

// The segments always join to the name itself, whatever lower-casing would do to its length.
TEST_F(ListingViewRulesTest, highlightingFindsTheQueryInTheNameItself)
{
    using S = QList<NameSegment>;
    struct Case {
        QString name;
        QString query;
        S expected;
    };
    // Matching ignores case but returns the name's own letters, and goes on behind each match, so
    // "aa" in "aaaa" gives two hits and not three. No empty segments appear at the ends, and an
    // empty query matches nothing. "İ" becomes two characters in lower case, so positions from a
    // lowered copy would be off: in "İİ report" the query "rep" starts at 3, but at 5 in the copy.
    const Case cases[] = {
        {"Report.pdf", "rep", S{{"Rep", true}, {"ort.pdf", false}}},
        {"Report.pdf", "PDF", S{{"Report.", false}, {"pdf", true}}},
        {"aXaXa", "x", S{{"a", false}, {"X", true}, {"a", false}, {"X", true}, {"a", false}}},
        {"aaaa", "aa", S{{"aa", true}, {"aa", true}}},
        {"Report.pdf", "zip", S{{"Report.pdf", false}}},
        {"Report.pdf", "", S{{"Report.pdf", false}}},
        {"İstanbul", "i", S{{"İstanbul", false}}},
        {"İstanbul notes.txt", "not", S{{"İstanbul ", false}, {"not", true}, {"es.txt", false}}},
        {"İİ report", "rep", S{{"İİ ", false}, {"rep", true}, {"ort", false}}},
    };
    for (const Case& c : cases) {
        const S segments = highlightNameSegments(c.name, c.query);
        EXPECT_EQ(segments, c.expected) << c.name.toStdString() << " / " << c.query.toStdString();
        QString joined;
        for (const NameSegment& segment : segments)
            joined += segment.text;
        // Checked apart from the segments themselves: no letter may be lost, doubled or changed on
        // the way.
        EXPECT_EQ(joined, c.name);
    }
    // Markup escapes the name, so a name is never read as markup.
    EXPECT_EQ(highlightedNameMarkup(QStringLiteral("<b>&rep"), QStringLiteral("rep"), QColor(Qt::red)),
              QStringLiteral("&lt;b&gt;&amp;<b><font color=\"#ff0000\">rep</font></b>"));
}

TEST_F(ListingViewRulesTest, tapRuleSelectsWithControlOnDesktopOnly)
{
    using O = EntryTapOutcome;
    struct Case {
        PlatformKind platform;
        Qt::KeyboardModifiers modifiers;
        EntryTapSource source;
        O expected;
    };
    // Control has to be among the modifiers, not alone, so adding Shift changes nothing. A row
    // reports the tap as well as toggling, a tile only toggles. On macOS Qt gives the Command key
    // as ControlModifier by default, so that row stands for Command. On phones and the web the
    // modifier is ignored and the entry opens.
    const Case cases[] = {
        {PlatformKind::Linux, Qt::ControlModifier, EntryTapSource::row, O::reportAndToggleSelection},
        {PlatformKind::Linux, Qt::ControlModifier, EntryTapSource::tile, O::toggleSelection},
        {PlatformKind::Linux, Qt::ControlModifier | Qt::ShiftModifier, EntryTapSource::row, O::reportAndToggleSelection},
        {PlatformKind::Windows, Qt::ControlModifier, EntryTapSource::tile, O::toggleSelection},
        {PlatformKind::MacOS, Qt::ControlModifier, EntryTapSource::row, O::reportAndToggleSelection},
        {PlatformKind::Linux, Qt::NoModifier, EntryTapSource::row, O::open},
        {PlatformKind::Linux, Qt::ShiftModifier, EntryTapSource::tile, O::open},
        {PlatformKind::Linux, Qt::MetaModifier, EntryTapSource::row, O::open},
        {PlatformKind::Android, Qt::ControlModifier, EntryTapSource::row, O::open},
        {PlatformKind::IOS, Qt::ControlModifier, EntryTapSource::tile, O::open},
        {PlatformKind::Web, Qt::ControlModifier, EntryTapSource::row, O::open},
    };
    for (const Case& c : cases) {
        Platform::overrideForTesting(c.platform);
        EXPECT_EQ(entryTapOutcome(c.modifiers, c.source), c.expected) << Platform::name().toStdString() << " " << int(c.modifiers);
    }
    // An unknown location allows selecting, search results do not. A true second argument refuses
    // it even in a folder that would allow it.
    EXPECT_TRUE(canToggleSelection(Kind::FolderLocation, false));
    EXPECT_TRUE(canToggleSelection(std::nullopt, false));
    EXPECT_FALSE(canToggleSelection(Kind::SearchResultsLocation, false));
    EXPECT_FALSE(canToggleSelection(Kind::FolderLocation, true));
}

// What the body shows for page applied × loading × error × entries; the albums have no error
// state; the end spinner only under a listing that has a page.
TEST_F(ListingViewRulesTest, bodyStateByPageLoadingErrorAndEntries)
{
    using B = ListingBody;
    struct Case {
        ListingBodyInput input;
        B body;
        B albumBody;
        bool loadMore;
    };
    // Before a page is applied, loading hides an earlier error, and the error shows once loading
    // has stopped. After a page, an error no longer takes over the body: the entries stay, or the
    // list counts as empty. The albums show "empty" in the one row where the others show "error".
    // The end spinner needs all three: a page, entries and a running load.
    const Case cases[] = {
        //  applied loading error entries
        {{false, true, false, false}, B::firstLoadSpinner, B::firstLoadSpinner, false},
        {{false, true, true, false}, B::firstLoadSpinner, B::firstLoadSpinner, false},
        {{false, false, false, false}, B::empty, B::empty, false},
        {{false, false, true, false}, B::error, B::empty, false},
        {{true, false, false, true}, B::entries, B::entries, false},
        {{true, true, false, true}, B::entries, B::entries, true},
        {{true, false, true, true}, B::entries, B::entries, false},
        {{true, true, true, true}, B::entries, B::entries, true},
        {{true, false, false, false}, B::empty, B::empty, false},
        {{true, false, true, false}, B::empty, B::empty, false},
    };
    for (const Case& c : cases) {
        const auto& i = c.input;
        // The four flags are printed as digits in the order of the table's heading, so 1010 means
        // a page and an error, with no load and no entries.
        EXPECT_EQ(listingBody(i), c.body) << i.pageApplied << i.loading << i.hasError << i.hasEntries;
        EXPECT_EQ(albumListingBody(i), c.albumBody) << i.pageApplied << i.loading << i.hasError << i.hasEntries;
        EXPECT_EQ(showsLoadMore(i), c.loadMore) << i.pageApplied << i.loading << i.hasError << i.hasEntries;
    }
}

// The body over a real browser state, each kind of listing fed by its own append. Only the
// offline pages carry a page number; the remote, trash, recent and shared ones never do, and each
// must still tell a later load (the entries kept, the end spinner under them) from a first one.
// Every load fails or finds nothing: the profile's and the share's servers do not answer.
class ListingBodyOverState : public ::testing::Test, protected test::BrowserStateFixture {
protected:
    // The services belong to the base fixture, which is built before the listing and destroyed
    // after it, so the pointer stays valid for the listing's whole life.
    ListingBodyOverState() { listing.setServices(&services); }

    // The body (and whether the end spinner shows) as the load starts, and once it has ended.
    std::pair<QString, QString> bodyThroughALoad()
    {
        QString started;
        // The first sample has to be taken inside the signal, because the load is over by the time
        // run() returns. If the signal never came, the string would stay empty and fail the
        // comparison.
        const QMetaObject::Connection watch = QObject::connect(&driveState, &DriveState::loadStarted, [&] {
            started = listing.body() + (listing.loadingMore() ? "+more" : "");
        });
        // The exception is caught so that the code below still runs: the second sample is wanted
        // above all when the load fails.
        try {
            test::run(driveState.loadFolder());
        } catch (const std::exception&) {
            // A failure the listing keeps as its error; the body is what shows it.
        }
        // The lambda writes to a local variable of this call, so the connection must end before
        // the function returns.
        QObject::disconnect(watch);
        return {started, listing.body() + (listing.loadingMore() ? "+more" : "")};
    }

    EntryListing listing;
};

TEST_F(ListingBodyOverState, eachKindOfListingKeepsItsEntriesThroughALaterLoad)
{
    Router router;
    ActiveRouter::instance().set(&router);
    // Locals are destroyed in reverse order, so the global pointer is cleared before the router it
    // points to goes away, also when an ASSERT ends the test early.
    const auto unset = qScopeGuard([] { ActiveRouter::instance().set(nullptr); });
    const QString manifest = QStringLiteral("http://127.0.0.1:9/share/manifest.json");
    // The route names the same manifest as the shared files case below, so router and location
    // agree on the share.
    test::run(router.navigate(Router::Operation::Go, "/s/" + bytesToBase64Url(manifest.toUtf8())));
    const RemoteEntry docs = file(QStringLiteral("docs/"), QStringLiteral("folder"));
    const RemoteEntry text = file(QStringLiteral("docs/a.txt"), QStringLiteral("text"));
    const auto row = nlohmann::ordered_json{{"id", "docs/a.txt"}, {"type", "text"}, {"filePath", "docs/a.txt"}};
    struct Case {
        const char* name;
        std::function<void(Location&)> init;
        std::function<void()> append;
        QString afterFirstLoad;
    };
    // Each kind has an init for its location and an append that delivers one entry in the form
    // this kind receives it. The offline listing is the only one whose first load ends as "empty",
    // because it finds nothing where the others fail. Its page is also the only one with a number,
    // 1 of 2.
    const Case cases[] = {
        {"folder", [&](Location& l) { initFolderLocation(l, docs); },
         [&] { driveState.applyRemotePage({PageInfo(), {text}}); }, "error"},
        {"trash", [](Location& l) { initTrashRootLocation(l); },
         [&] { driveState.applyTrashJson(QByteArray::fromStdString(nlohmann::ordered_json{{"data", {row}}}.dump())); },
         "error"},
        {"recent uploads", [](Location& l) { initRecentLocation(l); }, [&] { driveState.applyEntries({text}); }, "error"},
        {"offline files", [](Location& l) { initOfflineRootLocation(l); },
         [&] { driveState.applyDbPage(nlohmann::ordered_json{{"current_page", 1}, {"last_page", 2}, {"data", {row}}}); },
         "empty"},
        {"shared files", [&](Location& l) { initSharedFilesLocation(l, manifest); },
         [&] { driveState.addSharedFiles(nlohmann::ordered_json{{{"id", "docs/a.txt"}, {"type", "text"}}}); }, "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Location location;
        c.init(location);
        openLocation(location);
        // Nothing has been applied yet, so this load must count as a first one.
        EXPECT_EQ(bodyThroughALoad(), std::make_pair(QString("firstLoadSpinner"), c.afterFirstLoad));
        // Stands in for a page that arrived, which no load here can deliver by itself.
        c.append();
        // The second load only means something over a listing with entries, so a failure here ends
        // the test.
        ASSERT_EQ(listing.body(), "entries");
        // This later load brings nothing either, yet the entries stay in view from start to end,
        // and any error it leaves must not replace them.
        EXPECT_EQ(bodyThroughALoad(), std::make_pair(QString("entries+more"), QString("entries")));
    }
}

TEST_F(ListingViewRulesTest, progressLineOfADownload)
{
    const auto entry = [](std::optional<qint64> size) {
        RemoteEntry file;
        file.id = QStringLiteral("docs/big.bin");
        file.fileSize = size;
        return file;
    };
    // The percentage is loaded times 100 over the size, with the fraction cut off: 1536 of 3072 is
    // 50, and 2 of 3 is 66.67 and shows as 66. Nothing loaded yet is still a valid line, with 0%.
    EXPECT_EQ(downloadProgressLine(entry(3072), 1536), (DownloadProgressLine{50, "1.50 KB of 3 KB (50%) loaded"}));
    EXPECT_EQ(downloadProgressLine(entry(3072), 0), (DownloadProgressLine{0, "0 B of 3 KB (0%) loaded"}));
    EXPECT_EQ(downloadProgressLine(entry(3), 2), (DownloadProgressLine{66, "2 B of 3 B (66%) loaded"}));
    EXPECT_EQ(downloadProgressLine(entry(3072), 3072), (DownloadProgressLine{100, "3 KB of 3 KB (100%) loaded"}));

    test::LogCapture log;
    // A size of zero would mean dividing by zero, and an absent or negative one has no percentage
    // either, so there is no line at all instead of a wrong one.
    EXPECT_EQ(downloadProgressLine(entry(0), 10), std::nullopt);
    EXPECT_EQ(downloadProgressLine(entry(std::nullopt), 10), std::nullopt);
    EXPECT_EQ(downloadProgressLine(entry(-1), 10), std::nullopt);
    // Each refused call logs one warning, in the order of the calls, and the value in brackets
    // tells the three cases apart.
    EXPECT_EQ(log.lines(), (QStringList{"WARNING File size is null or zero (size: 0): docs/big.bin",
                                        "WARNING File size is null or zero (size: null): docs/big.bin",
                                        "WARNING File size is null or zero (size: -1): docs/big.bin"}));
}

} // namespace
