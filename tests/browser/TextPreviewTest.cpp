// The text viewer and editor over the S3 test server: what it shows, when it offers Edit, what a
// save hands on (through a stand-in of the save action) and the limits of what it loads.
#include "browser/preview/PreviewLoaders.h"
#include "browser/preview/PreviewSeams.h"
#include "browser/preview/TextPreviewState.h"

#include "ProxyFixtures.h"
#include "core/Feedback.h"
#include "core/Router.h"
#include "storage/PresignObjectUrl.h"
#include "support/Async.h"
#include "support/BrowserStateFixture.h"
#include "support/DownloadPeers.h"
#include "support/LoopbackServer.h"
#include "support/TestPeers.h"

#include <QDir>
#include <QFile>
#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace tessary;
using namespace tessary::test;

namespace {

// Refusal by the listed size and refusal by the bytes that arrive must both end in this same
// message.
const QString tooLarge = QStringLiteral("File is too large to preview as text.");

// A browser on the proxy tests' bucket (encrypted profile) in its root, and a stand-in save
// action that records what it was given and answers as told.
class TextPreviewTest : public ::testing::Test {
protected:
    enum class SaveAnswer { uploaded, noResult, throws };

    void SetUp() override
    {
        browser.env.session.setActiveProfile(objects.profile());
        Location root;
        initRootLocation(root);
        browser.openLocation(root);
        // The seam is shared by the whole process and the lambda holds this fixture, so TearDown
        // has to clear it. The coroutine reaches the fixture through the closure stored in the
        // seam, so the seam must not be replaced while a save is suspended. Key and bytes are
        // recorded before the wait, so they are there for failing saves too.
        previewSeams().saveEditedText = [this](RemoteEntry entry, QByteArray bytes) -> QCoro::Task<bool> {
            savedKey = entry.id;
            savedBytes = bytes;
            co_await QCoro::sleepFor(std::chrono::milliseconds(20)); // an upload takes its time
            // Read only after the wait, so the value of answer at that moment decides how the save
            // ends.
            if (answer == SaveAnswer::throws)
                throw std::runtime_error("Upload refused");
            co_return answer == SaveAnswer::uploaded;
        };
        // Feedback is a singleton that outlives the fixture; with context as the receiver the
        // connection ends when the fixture is destroyed.
        QObject::connect(&Feedback::instance(), &Feedback::snackRequested, &context,
                         [this](const QString& text) { toasts.append(text); });
    }
    void TearDown() override { previewSeams().saveEditedText = {}; }

    // An encrypted object through rclone.
    RemoteEntry encrypted(const QString& name, const QByteArray& plain)
    {
        // The entry gets the key and the size of the stored, encrypted bytes, as a listing of the
        // bucket would give them, not the length of the plain text.
        const CryptObject& object = objects.named(name, plain, downloadPassword());
        return BrowserStateFixture::file(object.key, QStringLiteral("text"), object.stored.size());
    }
    // A plain object (in an encrypted profile it passes through as stored).
    RemoteEntry plain(const QString& name, const QByteArray& bytes)
    {
        putObjectWithHeaders(S3Peer::get(), objects.profile().bucketName, name, bytes);
        return BrowserStateFixture::file(name, QStringLiteral("text"), bytes.size());
    }

    // Services and entry are set before start(), which begins the load. The wait relies on
    // loading() being true once start() returns; otherwise it would end at once and the test would
    // look at an empty state.
    std::unique_ptr<TextPreviewState> open(const RemoteEntry& entry)
    {
        auto state = std::make_unique<TextPreviewState>();
        state->setServices(&browser.services);
        state->setEntry(entry);
        state->start();
        waitUntil([&] { return !state->loading(); }, std::chrono::seconds(60));
        return state;
    }

    // One button serves both ways: outside editing a press starts it, while editing a press saves.
    // Waiting for loading to end covers both, so a test can press twice in a row.
    void press(TextPreviewState& state)
    {
        state.pressButton();
        waitUntil([&] { return !state.loading(); });
    }

    ProxyObjects& objects = ProxyObjects::instance();
    BrowserStateFixture browser;
    QObject context;
    SaveAnswer answer = SaveAnswer::uploaded;
    QString savedKey;
    QByteArray savedBytes;
    QStringList toasts;
};

TEST_F(TextPreviewTest, ShowsPlainAndEncryptedTextsAndEditsNonAscii)
{
    // Holds UTF-8 sequences of two bytes (ü), three (the dash and 東) and four (the emoji, a
    // surrogate pair in QString), so a decoder that mishandles one length shows up.
    const QByteArray text("Grüße aus Zürich – 東京 😀\nzweite Zeile\n");
    // Both objects are in the bucket before the first pass, because the list is built in full
    // before the loop runs.
    for (const RemoteEntry& entry : {plain(QStringLiteral("plain-notes.txt"), text),
                                     encrypted(QStringLiteral("secret-notes.txt"), text)}) {
        SCOPED_TRACE(entry.id.toStdString());
        const auto state = open(entry);
        EXPECT_EQ(state->errorText(), QString());
        EXPECT_EQ(state->text(), QString::fromUtf8(text));
        EXPECT_TRUE(state->showsEditButton());
        EXPECT_FALSE(state->editing());

        press(*state);
        EXPECT_TRUE(state->editing());
        state->setText(state->text() + QStringLiteral("ß€\n"));
        press(*state);
        EXPECT_FALSE(state->editing());
        // The encrypted entry is saved under its stored key, yet the bytes handed on are plain
        // UTF-8 in both passes.
        EXPECT_EQ(savedKey, entry.id);
        EXPECT_EQ(savedBytes, text + "ß€\n");
    }
}

TEST_F(TextPreviewTest, ASaveLeavesEditingOnlyWhenItUploadedAndAlwaysEndsLoading)
{
    struct Case {
        SaveAnswer answer;
        bool editingAfter;
        QString toast;
    };
    // The order matters: the two failures leave editing on, so the next press is a save again. The
    // successful case comes last because it leaves editing, after which a press would mean Edit.
    const Case cases[] = {
        {SaveAnswer::noResult, true, TextPreviewState::saveFailedMessage},
        {SaveAnswer::throws, true, QStringLiteral("Upload refused")},
        {SaveAnswer::uploaded, false, TextPreviewState::savedMessage},
    };
    const auto state = open(plain(QStringLiteral("saved.txt"), "text\n"));
    press(*state); // Edit
    for (const Case& c : cases) {
        toasts.clear();
        answer = c.answer;
        state->pressButton();
        EXPECT_TRUE(state->loading());
        waitUntil([&] { return !state->loading(); });
        EXPECT_EQ(state->editing(), c.editingAfter);
        // The toast is awaited on its own, since the end of loading does not prove that it has
        // been sent. Comparing the whole list then also catches a second toast.
        waitUntil([&] { return !toasts.isEmpty(); });
        EXPECT_EQ(toasts, QStringList{c.toast});
    }
}

TEST_F(TextPreviewTest, UnchangedCrlfAndMarkedFilesSaveAsTheirOriginalBytes)
{
    // Windows line ends, a byte order mark, and both together with a two-byte letter: each has to
    // survive decoding to text and encoding back.
    for (const QByteArray& bytes : {QByteArray("one\r\ntwo\r\n"), QByteArray("\xEF\xBB\xBFone\ntwo"),
                                    QByteArray("\xEF\xBB\xBF\xC3\xA4\r\n")}) {
        // The hex of the content gives each case its own object: the third becomes
        // form-efbbbfc3a40d0a.txt before its name is encrypted.
        const auto state = open(encrypted(QStringLiteral("form-%1.txt").arg(QString::fromLatin1(bytes.toHex())), bytes));
        ASSERT_TRUE(state->showsEditButton());
        // The first press enters editing, the second saves without a setText between them. The
        // cases differ in content, so bytes left from the previous pass could not satisfy the
        // check.
        press(*state);
        press(*state);
        EXPECT_EQ(savedBytes, bytes);
    }
}

TEST_F(TextPreviewTest, OffersNoEditForWhatWouldNotSaveBackUnchanged)
{
    const QByteArray binary = patternBytes(4096);
    // Neither file counts as a failure: the error text stays empty and only the button is
    // withheld. The second one ends its lines with a lone CR.
    for (const RemoteEntry& entry : {plain(QStringLiteral("binary.bin"), binary),
                                     plain(QStringLiteral("old-mac.txt"), "one\rtwo\r")}) {
        const auto state = open(entry);
        EXPECT_EQ(state->errorText(), QString());
        EXPECT_FALSE(state->showsEditButton());
    }
}

// A received share is read only: its text shows, with no Edit to save it back with.
TEST_F(TextPreviewTest, OffersNoEditInAReceivedShare)
{
    RemoteEntry shared = plain(QStringLiteral("shared-notes.txt"), "shared text\n");
    shared.fullUrl = QString::fromUtf8(presignObjectUrl(shared.id, std::nullopt, false, std::nullopt, objects.profile()));
    // The router lives on this stack while ActiveRouter keeps a pointer to it, so the pointer is
    // cleared at the end of the test.
    Router router;
    ActiveRouter::instance().set(&router);
    const QString manifest = QStringLiteral("http://127.0.0.1:9/m.json");
    // The address goes into the route as URL-safe base64, because the standard alphabet contains a
    // slash, which would split the path.
    run(router.navigate(Router::Operation::Go, "/s/" + QString::fromLatin1(manifest.toUtf8().toBase64(QByteArray::Base64UrlEncoding))));
    Location received;
    initSharedFilesLocation(received, manifest);
    browser.openLocation(received);

    const auto state = open(shared);
    EXPECT_EQ(state->errorText(), QString());
    EXPECT_EQ(state->text(), QStringLiteral("shared text\n"));
    EXPECT_FALSE(state->showsEditButton());
    ActiveRouter::instance().set(nullptr);
}

TEST_F(TextPreviewTest, OfflineWithoutACopySaysSo)
{
    Location offline;
    initOfflineRootLocation(offline);
    browser.openLocation(offline);
    // No object is uploaded and no offline copy is kept for this entry, so the offline location
    // has nothing to read.
    const auto state = open(BrowserStateFixture::file(QStringLiteral("away.txt"), QStringLiteral("text"), 5));
    EXPECT_EQ(state->errorText(), QStringLiteral("Missing offline file"));
    EXPECT_FALSE(state->showsEditButton());
}

TEST_F(TextPreviewTest, LoadsNothingAboveSixteenMebibytes)
{
    // Sized from the limit itself, so the body stays one mebibyte over it if the limit changes.
    // The server's handler holds it by reference, so it is declared first.
    const QByteArray body(textPreviewByteLimit + 1024 * 1024, 'x');
    LoopbackServer server([&body](const LoopbackServer::Request&) {
        LoopbackServer::Response reply;
        reply.body = body;
        return reply;
    });
    RemoteEntry listed = BrowserStateFixture::file(QStringLiteral("big.txt"), QStringLiteral("text"), body.size());
    listed.fullUrl = QStringLiteral("http://127.0.0.1:%1/big.txt").arg(server.port());

    // Listed as too large: refused before any request.
    const TextContent refused =
        run(loadTextContent(listed, false, browser.offlineFiles, browser.env.session.activeProfile()));
    EXPECT_EQ(refused.errorText, tooLarge);
    EXPECT_TRUE(server.requests().isEmpty());

    // Listed without a size: the download stops at the limit.
    RemoteEntry unsized = listed;
    // With no size to compare, the limit can only take effect while the bytes come in.
    unsized.fileSize.reset();
    const TextContent cut = run(loadTextContent(unsized, false, browser.offlineFiles, browser.env.session.activeProfile()));
    EXPECT_EQ(cut.errorText, tooLarge);
    EXPECT_FALSE(cut.text.has_value());
    // Counts both calls together: none for the refused entry, one for the unsized one, and no
    // second try after the cut.
    EXPECT_EQ(server.requests().size(), 1);
}

} // namespace
