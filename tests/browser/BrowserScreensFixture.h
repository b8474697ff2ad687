/*
 * Gives the browser screen tests a real listing to act on: three objects are put in the bucket,
 * and the clipboard, the parts and the service table are wired to the base fixture's drive state.
 * A test makes a screen, waits for its listing and then reads ids or counts requests at the proxy.
 * The screens share one drive state, so showing a second one replaces what the first one listed.
 */
#pragma once

#include "browser/listing/BrowserParts.h"
#include "browser/screens/BrowserScreenState.h"
#include "browser/editing/MoveCopyClipboard.h"
#include "core/Services.h"
#include "storage/ProfileSession.h"

#include "support/Async.h"
#include "support/ListingsPeers.h"
#include "support/UploadRunnerDriveFixture.h"

#include <memory>

namespace tessary::test {

// The browser screens' states over a real DriveState listing a bucket of the S3 test server
// through the recording proxy: a root with one file and one folder holding one file.
class BrowserScreensTest : public UploadRunnerDriveTest {
protected:
    void SetUp() override
    {
        UploadRunnerDriveTest::SetUp();
        putObjectsUnsigned(peer_, bucket_, {QStringLiteral("a.txt"), QStringLiteral("docs/"), QStringLiteral("docs/inner.txt")});
        clipboard_ = std::make_unique<MoveCopyClipboard>(*driveState_);
        // The clipboard is made before the parts, whose provider dereferences clipboard_ when it
        // is called. The providers that throw stop a test with a named error if it strays into
        // preview, sharing or content uploads.
        parts_ = std::make_unique<BrowserParts>(BrowserParts{
            *driveState_, entryCache_, *searchIndex_, *offlineFiles_, *manager_, session_, *settings_, directories_,
            [this]() -> MoveCopyClipboard& { return *clipboard_; },
            []() -> PreviewState& { throw MissingProviderError("The screens' fixture has no preview state"); },
            []() -> ShareLinkState& { throw MissingProviderError("The screens' fixture has no share-link state"); },
            [this]() -> FeatureUsageReporter& { return usageReporter_; },
            []() -> ContentUploads& { throw MissingProviderError("The screens' fixture has no add-content uploads"); },
            {}});
        services_.provideValue(QStringLiteral("AppSettings"), *settings_);
        services_.provideValue(QStringLiteral("ProfileSession"), session_);
        services_.provideValue(QStringLiteral("TransferManager"), *manager_);
        services_.provideValue(QStringLiteral("EntryCache"), entryCache_);
        services_.provideValue(QStringLiteral("MoveCopyClipboard"), *clipboard_);
        services_.provideValue(QStringLiteral("DriveState"), *driveState_);
        services_.provideValue(QStringLiteral("SearchIndex"), *searchIndex_);
        services_.provideValue(QStringLiteral("OfflineFilesStore"), *offlineFiles_);
        services_.provideValue(QStringLiteral("AppDirectories"), directories_);
        services_.provideValue<FeatureUsageReporter>(QStringLiteral("FeatureUsageReporter"), usageReporter_);
        // Remote listings ask the app's session for the profile.
        setProfileSession(&session_);
        // Request counts start from zero here, so nothing sent during the setup is counted by
        // listingRequests().
        proxy_->clearRequests();
    }
    void TearDown() override
    {
        // Undone in reverse: the session pointer goes first, then the parts that refer to the
        // clipboard, then the clipboard, and the base fixture last.
        setProfileSession(nullptr);
        parts_.reset();
        clipboard_.reset();
        UploadRunnerDriveTest::TearDown();
    }

    std::unique_ptr<BrowserScreenState> screen(const QString& name, const QVariantMap& arguments = {})
    {
        auto state = std::make_unique<BrowserScreenState>();
        state->setScreenName(name);
        state->setServices(&services_);
        state->show(arguments);
        return state;
    }
    void waitForListing() const
    {
        // Not loading is not enough, as an idle state that has neither applied a page nor failed
        // would pass too. A failed listing also ends the wait, so that the assertion below can
        // report its message.
        waitUntil([this] { return !driveState_->loading() && (driveState_->pageApplied() || driveState_->lastError()); });
        ASSERT_FALSE(driveState_->lastError()) << driveState_->lastError()->message.toStdString();
    }
    QStringList listedIds() const
    {
        QStringList ids;
        for (const RemoteEntry& entry : driveState_->entries())
            ids.append(entry.id);
        return ids;
    }
    int listingRequests() const
    {
        int count = 0;
        for (const UploadProxy::Request& request : proxy_->requests())
            count += request.hasQuery(QStringLiteral("list-type")) ? 1 : 0;
        return count;
    }
    RemoteEntry listed(const QString& id) const
    {
        for (const RemoteEntry& entry : driveState_->entries())
            if (entry.id == id)
                return entry;
        // A missing id fails the test without stopping it, and the caller goes on with a default
        // entry.
        ADD_FAILURE() << "not listed: " << id.toStdString();
        return {};
    }

    std::unique_ptr<MoveCopyClipboard> clipboard_;
    std::unique_ptr<BrowserParts> parts_;
    Services services_;
};

} // namespace tessary::test
