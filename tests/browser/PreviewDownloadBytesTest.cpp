// The web's document download into memory, posing as the web: the progress card in the
// dismissible dialog, a failed request handed to the caller, and a dismissal that cancels without
// a word.
#include "browser/preview/DownloadProgress.h"
#include "browser/preview/PreviewLoaders.h"
#include "browser/preview/PreviewState.h"

#include "ProxyFixtures.h"
#include "core/Feedback.h"
#include "platform/Platform.h"
#include "support/Async.h"
#include "support/BrowserStateFixture.h"
#include "support/DownloadPeers.h"
#include "support/TestPeers.h"
#include "transfers/DownloadErrors.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using namespace tessary;
using namespace tessary::test;

namespace {

class PreviewDownloadBytes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A dialog an earlier test left closes first: its closing would read as a dismissal.
        waitUntil([] { return !Feedback::instance().progressShowing(); });
        Platform::overrideForTesting(PlatformKind::Web);
        QObject::connect(&Feedback::instance(), &Feedback::snackRequested, &context,
                         [this](const QString& text) { snacks.append(text); });
        QObject::connect(&Feedback::instance(), &Feedback::progressChanged, &context, [this] {
            if (Feedback::instance().progressShowing() && DownloadProgress::shown()) {
                cardShown = Feedback::instance().progressContent() == DownloadProgress::cardSource()
                            && Feedback::instance().progressDismissible();
                QObject::connect(DownloadProgress::shown(), &DownloadProgress::changed, &context,
                                 [this] { lines.append(DownloadProgress::shown()->lineText()); });
            }
        });
    }
    void TearDown() override { Platform::resetOverride(); }

    QObject context;
    QStringList snacks;
    QStringList lines;
    bool cardShown = false;
    BrowserStateFixture browser;
    ProxyObjects& objects = ProxyObjects::instance();
};

TEST_F(PreviewDownloadBytes, AnEncryptedDocumentArrivesWithItsProgressAndTheDialogCloses)
{
    const QByteArray plain = patternBytes(300000, 5);
    const CryptObject& object = objects.named(QStringLiteral("doc.pdf"), plain, downloadPassword());
    RemoteEntry entry = BrowserStateFixture::file(object.key, QStringLiteral("pdf"), object.stored.size());

    const std::optional<QByteArray> bytes = run(browser.preview.downloadBytes(entry, objects.profile()));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(*bytes == plain);
    EXPECT_TRUE(cardShown);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains(QStringLiteral("(100%)"))) << lines.last().toStdString();
    waitUntil([] { return !Feedback::instance().progressShowing(); });
    EXPECT_TRUE(snacks.isEmpty());

    // The PDF view's loader takes the same road on the web.
    browser.env.session.setActiveProfile(objects.profile());
    const DocumentSource source =
        run(loadDocumentBytes(entry, false, browser.offlineFiles, browser.preview, objects.profile()));
    EXPECT_FALSE(source.path.has_value());
    EXPECT_TRUE(source.bytes == plain);
}

// Only an AppError asks to try again; a refused request is the caller's to handle (the PDF view
// logs it), and the dialog goes either way.
TEST_F(PreviewDownloadBytes, AFailedRequestPropagatesWithoutTheSnackbarAndTheDialogCloses)
{
    const RemoteEntry missing = BrowserStateFixture::file(QStringLiteral("missing.pdf"), QStringLiteral("pdf"), 10);
    EXPECT_THROW(run(browser.preview.downloadBytes(missing, objects.profile())), DownloadStatusError);
    waitUntil([] { return !Feedback::instance().progressShowing(); });
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(u',').toStdString();
}

TEST_F(PreviewDownloadBytes, DismissingTheDialogCancelsSilently)
{
    // A storage service that takes the request and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    RemoteEntry entry = BrowserStateFixture::file(QStringLiteral("slow.pdf"), QStringLiteral("pdf"), 10);
    entry.fullUrl = QStringLiteral("http://127.0.0.1:%1/slow.pdf").arg(silent.serverPort());

    std::optional<std::optional<QByteArray>> result;
    auto download = [&]() -> QCoro::Task<> { result = co_await browser.preview.downloadBytes(entry, objects.profile()); };
    auto running = download();
    waitUntil([&] { return silent.hasPendingConnections() || silent.isListening() == false; });
    waitUntil([] { return Feedback::instance().progressShowing(); });
    EXPECT_FALSE(Feedback::instance().allowPop()); // the back action dismisses the dialog
    waitUntil([&] { return result.has_value(); });
    EXPECT_FALSE(result->has_value());
    EXPECT_TRUE(snacks.isEmpty());
}

} // namespace
