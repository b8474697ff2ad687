// Share links against the S3 test server: the manifest's format and where it is stored, the link
// with and without the profile's key as the received-share page reads it, the expiry, the raw
// address, failures, and the share action that opens the screen.
#include "browser/actions/EntryActions.h"
#include "browser/share/ShareLinkCreation.h"
#include "browser/share/ShareLinkExpiry.h"
#include "browser/share/ShareLinkScreenState.h"
#include "browser/share/ShareLinkState.h"
#include "browser/share/SharedFile.h"
#include "core/Feedback.h"
#include "core/RouteTable.h"
#include "core/Router.h"
#include "platform/Clock.h"
#include "platform/MethodChannelBridge.h"
#include "platform/Platform.h"
#include "platform/ShareSheet.h"
#include "storage/ObjectUpload.h"
#include "storage/RemotePath.h"
#include "storage/S3Listings.h"
#include "storage/S3Transport.h"
#include "support/Async.h"
#include "transfers/DownloadObject.h"
#include "transfers/DownloadRequest.h"
#include "support/BrowserStateFixture.h"
#include "support/ListingsPeers.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"
#include "support/QtPrinters.h"
#include "support/TestPeers.h"
#include "support/UploadPeers.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace tessary;
using namespace tessary::test;
using Json = nlohmann::ordered_json;

namespace {

// The trailing slash matters: linkParts skips viewer.size() + 2 characters, the address and "s/",
// to reach the data. With these 23 characters it starts reading at index 25.
const QString viewer = QStringLiteral("https://viewer.example/");

// Every entry gets the same fixed modification time, so the manifest text built from it can be
// compared byte for byte. A size of std::nullopt stands for an entry whose size is not known.
RemoteEntry sharedEntry(const QString& id, const QString& type, std::optional<qint64> size)
{
    RemoteEntry entry = BrowserStateFixture::file(id, type, size);
    entry.updatedAt = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 120), Qt::UTC);
    return entry;
}

struct Snack {
    QString text;
    int durationMs = 0;
};

// The screen's state over the app's browser state and a bucket of the S3 test server; the
// snackbars it shows are recorded.
class ShareLinkTest : public ::testing::Test, protected BrowserStateFixture {
protected:
    // The bucket has to exist before the profile, which is built from its name. Each test gets a
    // fresh bucket, so any key found under the share prefix was stored by that test. Feedback is a
    // process-wide instance; with the screen as the context object, the connection ends when the
    // fixture's screen is destroyed.
    void SetUp() override
    {
        ASSERT_TRUE(dataDir.isValid());
        bucket = peer.freshBucket();
        useProfile(peer.profile(bucket));
        screen.setAddressesForTesting({viewer, QStringLiteral("https://roadmap.example/secure-sharing")});
        QObject::connect(&Feedback::instance(), &Feedback::snackRequested, &screen,
                         [this](const QString& text, const QVariant&, int durationMs) {
                             snacks.append({text, durationMs});
                         });
    }
    // These three are process-wide and would leak into the next test. By the time this runs the
    // test body's locals are gone, so a router set there, or a clock lambda that refers to a
    // local, must not be used any more.
    void TearDown() override
    {
        Platform::resetOverride();
        Clock::reset();
        ActiveRouter::instance().set(nullptr);
    }

    void useProfile(const std::optional<StorageProfile>& profile) { env.session.setActiveProfile(profile); }
    // Same server and bucket as the plain profile, but with a password, so objects from both kinds
    // of profile end up side by side in one bucket.
    StorageProfile encryptedProfile() const
    {
        return upload::uploadProfile(peer, quint16(peer.port), bucket, QStringLiteral("share-password"));
    }

    // Stores the bytes at key as the app uploads them: encrypted when the profile has a key.
    void storeObject(const StorageProfile& profile, const QString& key, QByteArray plain) const
    {
        // The buffer reads straight from the parameter, which is why plain is taken by value: it
        // has to stay alive and unchanged until run() returns.
        QBuffer body(&plain);
        body.open(QIODevice::ReadOnly);
        ObjectUploadOptions options;
        options.stream = &body;
        // The part after the last slash: "docs/a.txt" is streamed as "a.txt", while the object key
        // keeps the full path.
        options.streamName = key.section(u'/', -1);
        options.streamSize = plain.size();
        // The key is used as given. Even with an encrypted profile only the content is encrypted
        // here, so tests can find the object under its readable path.
        options.objectKey = key;
        options.metadataHeaderValue = QStringLiteral("test");
        options.cancelToken = std::make_shared<S3CancelToken>();
        options.profile = profile;
        run(uploadObject(options));
    }

    // Opens the screen on the entries and creates the link, as the Create button does.
    void create(const QList<RemoteEntry>& entries)
    {
        // Opening comes first because it hands the screen the files that createLink() shares. An
        // exception from createLink() passes through run() to the test.
        screen.open(QVariant::fromValue(entries));
        run(screen.createLink());
    }

    // The keys stored under the share prefix.
    QStringList shareKeys() const
    {
        QStringList keys;
        // Walks every page of the listing, so the count stays right past one page. An object
        // without a key adds an empty string instead of being skipped, and so still counts.
        for (const ListObjectsResult& page : run(collect(listAllObjects(listingsClient(peer), bucket, ".aashare/"))))
            for (const auto& object : page.objects)
                keys.append(object.key.value_or(QString()));
        return keys;
    }

    // The link's parts: the Base64url after "/s/" and the key after "#" (empty without one).
    static std::pair<QString, QString> linkParts(const QString& link)
    {
        const QString data = link.mid(viewer.size() + 2).section(u'#', 0, 0);
        return {data, link.contains(u'#') ? link.section(u'#', 1) : QString()};
    }

    S3Peer peer = S3Peer::get();
    QString bucket;
    // Built on the base fixture's shareLink, which is constructed before the members of this
    // class. Tests act through the screen and read the outcome from shareLink.
    ShareLinkScreenState screen{shareLink};
    QList<Snack> snacks;
};

} // namespace

TEST(SharedFileJson, ManifestKeepsItsKeyOrderAndWritesWhatIsMissingAsNull)
{
    RemoteEntry listed;
    listed.id = QStringLiteral("Grüße/ä b.txt");
    // Neither this name nor the fingerprint below turns up in the expected text: a manifest entry
    // carries the id and no separate name.
    listed.name = QStringLiteral("ä b.txt");
    listed.fullUrl = QStringLiteral("https://s3.example/b/k?X-Amz-Expires=60");
    listed.type = QStringLiteral("text");
    listed.fileSize = 3;
    // 15:07:09.120 at an offset of 3600 s is 14:07:09.120 in UTC, the form the manifest must show,
    // with milliseconds and a "Z".
    listed.createdAt = QDateTime(QDate(2024, 3, 5), QTime(15, 7, 9, 120), Qt::OffsetFromUTC, 3600);
    listed.updatedAt = QDateTime(QDate(2024, 3, 6), QTime(0, 0), Qt::UTC);
    listed.downloadFingerprint = QStringLiteral("not in a manifest");
    RemoteEntry created; // created, not listed yet: no size, no dates
    // The type is left unset too, and the manifest then says "file" instead of null.
    created.id = QStringLiteral("new.bin");
    created.fullUrl = QStringLiteral("https://s3.example/b/new.bin");

    // Compared as text and not as parsed JSON, because parsing would hide a changed key order, a
    // missing null or an escaped umlaut.
    EXPECT_EQ(shareManifestJson({listed, created}).toStdString(),
              R"({"shareName":"Share","files":[)"
              R"({"id":"Grüße/ä b.txt","fullUrl":"https://s3.example/b/k?X-Amz-Expires=60","type":"text",)"
              R"("file_size":3,"created_at":"2024-03-05T14:07:09.120Z","updated_at":"2024-03-06T00:00:00.000Z"},)"
              R"({"id":"new.bin","fullUrl":"https://s3.example/b/new.bin","type":"file","file_size":null,)"
              R"("created_at":null,"updated_at":null}]})");
    EXPECT_EQ(shareManifestJson({}), R"({"shareName":"Share","files":[]})");
}

TEST(ShareLinkExpiry, ValidityFollowsTheChosenTimeUpToSevenDays)
{
    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    // Berlin is two hours ahead of UTC in June, so this is the same instant written as 14:00. If
    // the offset were lost and the text read as UTC, the case chosen in this zone would give 10800
    // s instead of 3600.
    const QDateTime inBerlin = now.toTimeZone(QTimeZone("Europe/Berlin"));
    const struct {
        const char* name;
        std::optional<QString> expiresAt;
        // Fractions are dropped, so 90.9 s gives 90, and eight days (691200 s) are cut to the
        // 604800 s of seven days. There is no lower limit: a past time stays negative, and the
        // presigner's refusal later quotes that negative number.
        qint64 seconds;
    } cases[] = {
        {"none chosen", std::nullopt, 604800},
        {"in an hour", shareLinkExpiresAtText(now.addSecs(3600)), 3600},
        {"in an hour, chosen in another zone", shareLinkExpiresAtText(inBerlin.addSecs(3600)), 3600},
        {"in 90.9 s", shareLinkExpiresAtText(now.addMSecs(90900)), 90},
        {"in eight days", shareLinkExpiresAtText(now.addDays(8)), 604800},
        {"exactly seven days", shareLinkExpiresAtText(now.addDays(7)), 604800},
        {"now", shareLinkExpiresAtText(now), 0},
        {"an hour ago", shareLinkExpiresAtText(now.addSecs(-3600)), -3600},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shareLinkExpirySeconds(c.expiresAt, now), c.seconds) << c.name;
    EXPECT_EQ(shareLinkExpiresAtText(inBerlin), "2024-06-01T14:00:00+02:00");
    // Text that is not a date throws; it does not fall back to the seven days used when no time
    // was chosen.
    EXPECT_THROW(shareLinkExpirySeconds(QStringLiteral("next week"), now), ShareLinkExpiryError);
}

// Follows one share from end to end: upload the files, create the link, take it apart, read the
// stored manifest, then drop the profile and open the link as a receiver would. Each later step
// uses only what the link or the manifest yielded.
TEST_F(ShareLinkTest, ManifestIsStoredAsPlainJsonAndTheLinkLeadsTheReceivingPageToIt)
{
    const QList<RemoteEntry> entries{sharedEntry(QStringLiteral("docs/a.txt"), QStringLiteral("text"), 3),
                                     sharedEntry(QStringLiteral("Grüße ü.jpg"), QStringLiteral("image"), std::nullopt)};
    Router router;
    ActiveRouter::instance().set(&router);
    // Both passes share one bucket and one browser state. The second pass overwrites the objects
    // under the same keys with encrypted content, so the profile has to be set anew at the top of
    // each pass; the receiving half leaves none active.
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted profile" : "plain profile");
        const StorageProfile profile = encrypted ? encryptedProfile() : peer.profile(bucket);
        useProfile(profile);
        // 70000 bytes exceed one 65536-byte block, so the encrypted pass has to join two blocks,
        // the second with 4464 bytes of content.
        const QList<QByteArray> contents{"text of a\n", upload::patternBytes(70000, 3)};
        for (qsizetype i = 0; i < entries.size(); ++i)
            storeObject(profile, entries[i].id, contents[i]);
        Location root;
        initRootLocation(root);
        root.forceReload = true;
        openLocation(root);
        // Without listed entries, the later check that the listing holds no share address would
        // pass over an empty list.
        driveState.applyEntries(entries); // the listing the entries were picked from
        create(entries);

        const QString link = shareLink.linkText();
        ASSERT_TRUE(link.startsWith(viewer + QStringLiteral("s/"))) << link.toStdString();
        const auto [data, key] = linkParts(link);
        // Base64 text with its padding has a length divisible by four, and the receiving page is
        // given the data in that form.
        EXPECT_EQ(data.size() % 4, 0) << "padding kept";
        const QString manifestAddress = decodeUtf8Strictly(base64UrlToBytes(data));
        // The address is path-style, "/bucket/.aashare/.../files.json". Section 0 is the empty
        // text before the first slash and section 1 the bucket, so the key starts at section 2 and
        // keeps its own slashes.
        const QString manifestKey = QUrl::fromPercentEncoding(QUrl(manifestAddress).path().section(u'/', 2).toUtf8());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\.aashare/[a-z0-9]{12}/files\\.json$")).match(manifestKey).hasMatch())
            << manifestKey.toStdString();

        // Stored as the UTF-8 bytes of the manifest, unencrypted, as its own presigned address serves it.
        const QByteArray stored = getObjectUnsigned(peer, bucket, manifestKey);
        const Json files = Json::parse(stored.toStdString())["files"];
        ASSERT_EQ(files.size(), 2u);
        QList<RemoteEntry> presigned = entries;
        // The presigned addresses can't be predicted, so they are copied from the stored manifest
        // into copies of the entries. Serialising those must then reproduce the stored bytes,
        // which checks everything else. The listed size counts, not the object's: "docs/a.txt"
        // says 3 although 10 bytes were uploaded. These ids are not encrypted names, so the sizes
        // stay as listed in the encrypted pass too.
        for (qsizetype i = 0; i < presigned.size(); ++i)
            presigned[i].fullUrl = QString::fromStdString(files[size_t(i)]["fullUrl"].get<std::string>());
        EXPECT_EQ(stored, shareManifestJson(presigned).toUtf8());
        // No time was chosen, so the address gets the full seven days.
        EXPECT_TRUE(presigned[0].fullUrl->contains(QStringLiteral("X-Amz-Expires=604800")));
        const QByteArray head = upload::awsHeadObject(peer, bucket, manifestKey);
        EXPECT_TRUE(head.contains(R"("ContentType": "application/json")")) << head.toStdString();
        EXPECT_TRUE(head.contains(QStringLiteral(R"("ContentLength": %1)").arg(stored.size()).toUtf8()));

        // The key: all 80 derived bytes after "#", and no "#" without encryption.
        if (encrypted) {
            // 80 bytes make 26 groups of three and two bytes over, so 27 groups of four
            // characters, 108 in all. The two leftover bytes give exactly one "=" at the end.
            EXPECT_EQ(key.size(), 108);
            EXPECT_TRUE(key.endsWith(u'=') && !key.endsWith(QStringLiteral("==")));
            EXPECT_EQ(base64UrlToBytes(key), profile.rcloneDerivedKey.view().toByteArray());
        } else {
            EXPECT_FALSE(link.contains(u'#'));
        }

        // Shares copy the entries: the listing and the cache keep no share address.
        for (const RemoteEntry& listed : driveState.entries()) {
            EXPECT_FALSE(listed.fullUrl);
            // An entry need not be in the cache; if it is, it must be without the address as well.
            if (const auto cached = entryCache.get(listed.id)) {
                EXPECT_FALSE(cached->fullUrl);
            }
        }
        EXPECT_FALSE(shareLink.files().first().fullUrl);

        // The receiving side, without a profile of its own, through the real router.
        useProfile(std::nullopt);
        run(router.navigate(Router::Operation::Go, QStringLiteral("/s/") + data));
        ASSERT_EQ(router.pages().size(), 1);
        EXPECT_EQ(router.pages().last().path, "/s/:shareData");
        // The router has decoded the data itself; the key after "#" is not part of what is
        // navigated to here.
        EXPECT_EQ(router.pages().last().arguments.value(QStringLiteral("manifestUrl")).toString(), manifestAddress);
        Location received;
        initSharedFilesLocation(received, manifestAddress);
        // The spy is connected before the location opens so that no signal is missed. The wait
        // needs both conditions: loading() alone could already be false before the load has begun.
        QSignalSpy changed(&driveState, &DriveState::changed);
        driveState.openLocation(received);
        waitUntil([&] { return !changed.isEmpty() && !driveState.loading(); });
        ASSERT_FALSE(driveState.lastError()) << driveState.lastError()->message.toStdString();
        QStringList ids;
        for (const RemoteEntry& listed : driveState.entries()) {
            ids.append(listed.id);
            // The reverse of the sender's side: received entries must carry their address, since
            // the downloads below have nothing else to go by.
            EXPECT_TRUE(listed.fullUrl);
        }
        EXPECT_EQ(ids, (QStringList{"docs/a.txt", "Grüße ü.jpg"}));
        // Each file comes through its own address, decrypted with the link's key alone.
        const StorageProfile linkProfile = receivedShareLinkProfile(
            encrypted ? std::optional<SecretBytes>(SecretBytes(base64UrlToBytes(key))) : std::nullopt);
        for (qsizetype i = 0; i < driveState.entries().size(); ++i) {
            QByteArray fetched;
            run(downloadObject(std::nullopt, &fetched, driveState.entries()[i].fullUrl->toUtf8(),
                               [](const TransferEvent&) {}, nullptr, linkProfile));
            // contents[i] belongs to entry i only because the order of the ids was checked above.
            // A plain comparison inside EXPECT_TRUE keeps 70000 bytes out of a failure message.
            EXPECT_TRUE(fetched == contents[i]) << ids[i].toStdString();
        }
        if (!encrypted) {
            // The manifest holds no name, so this one has to be derived from the id on the
            // receiving side.
            EXPECT_EQ(*driveState.entries().last().name, "Grüße ü.jpg");
        }
        EXPECT_EQ(snacks.last().text, "Link generated");
    }
}

// Readers of a manifest see the stored objects: an encrypted file's size there is that of its
// encrypted form, while the entry shared holds the size of its content. A name that does not
// decrypt is another writer's object, stored as listed.
TEST_F(ShareLinkTest, TheManifestNamesWhatEachFileTakesInTheBucket)
{
    const StorageProfile profile = encryptedProfile();
    useProfile(profile);
    // The encrypted form has a 32-byte header and adds 16 bytes for each block of up to 65536
    // bytes. Nothing gives 32, one byte gives 32 + 16 + 1 = 49, and 65537 bytes need two blocks:
    // 65537 + 32 + 32 = 65601. None of these objects is uploaded, so the sizes must be worked out
    // from the listed ones.
    const struct {
        QString path;
        bool encryptedName;
        qint64 listed;
        qint64 stored;
    } cases[] = {
        {"empty.txt", true, 0, 32},
        {"one.txt", true, 1, 49},
        {"block+1.bin", true, 65537, 65537 + 32 + 32},
        {"foreign.txt", false, 5, 5},
    };
    QList<RemoteEntry> entries;
    for (const auto& c : cases) {
        RemoteEntry entry = sharedEntry(c.path, QStringLiteral("text"), c.listed);
        // Whether the name decrypts is what tells the cases apart; "foreign.txt" keeps its
        // readable id and so its listed 5 bytes.
        if (c.encryptedName)
            entry.id = encryptRemotePath(c.path, profile);
        entries.append(entry);
    }
    create(entries);

    const QString manifestAddress = decodeUtf8Strictly(base64UrlToBytes(linkParts(shareLink.linkText()).first));
    const QString manifestKey = QUrl::fromPercentEncoding(QUrl(manifestAddress).path().section(u'/', 2).toUtf8());
    const Json files = Json::parse(getObjectUnsigned(peer, bucket, manifestKey).toStdString())["files"];
    ASSERT_EQ(files.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(files[i]["file_size"], cases[i].stored) << cases[i].path.toStdString();
    // The manifest gives 49 for this file, so the conversion must work on a copy.
    EXPECT_EQ(shareLink.files()[1].fileSize, 1) << "the shared entry keeps the size it shows";
}

// A time at or before now is refused by the presigner before anything is stored, also when it
// was chosen for an earlier share and has passed since.
TEST_F(ShareLinkTest, ExpiryInThePastIsRefusedBeforeAnythingIsStored)
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    // The lambda refers to the local variable, so assigning to now moves the clock for the code
    // under test.
    Clock::setForTesting([&] { return now; });
    const QList<RemoteEntry> entries{sharedEntry(QStringLiteral("a.txt"), QStringLiteral("text"), 1)};

    // One share that succeeds sets the baseline: a single manifest and a known link. A refused
    // attempt must leave both as they are.
    screen.open(QVariant::fromValue(entries));
    screen.setValidUntil(now.addSecs(3600));
    run(screen.createLink());
    ASSERT_EQ(shareKeys().size(), 1);
    const QString earlierLink = shareLink.linkText();

    const struct {
        const char* name;
        std::function<void()> choose;
        QString refusal;
    } cases[] = {
        {"a past time chosen", [&] { screen.setValidUntil(now.addSecs(-60)); }, "invalid expire time value: -60"},
        {"an earlier share's time, passed since", [&] {
             screen.setValidUntil(now.addSecs(3600));
             // The time was chosen an hour ahead and two hours then pass, 3600 - 7200 = -3600. The
             // remaining time is therefore taken when the link is created, not when the time is
             // chosen.
             now = now.addSecs(2 * 3600);
         }, "invalid expire time value: -3600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen.open(QVariant::fromValue(entries));
        c.choose();
        // Removes the success message of the first share or the previous case's error, so the one
        // snackbar counted below comes from this attempt.
        snacks.clear();
        // The error is both shown and passed on: the snackbar appears and the exception still
        // reaches the caller.
        EXPECT_THROW(run(screen.createLink()), std::runtime_error);
        ASSERT_EQ(snacks.size(), 1);
        EXPECT_TRUE(snacks.first().text.contains(c.refusal)) << snacks.first().text.toStdString();
        EXPECT_EQ(snacks.first().durationMs, 10000);
        EXPECT_EQ(shareKeys().size(), 1) << "nothing new under .aashare/";
        EXPECT_EQ(shareLink.linkText(), earlierLink);
        // A busy flag left set after a failure would outlast the attempt that raised it.
        EXPECT_FALSE(shareLink.busy());
    }
}

TEST_F(ShareLinkTest, RawAddressOnlyForASingleFileAndItServesTheStoredBytes)
{
    const StorageProfile profile = encryptedProfile();
    useProfile(profile);
    // One encrypted file, uploaded as the app uploads it.
    const QByteArray plain("secret contents");
    storeObject(profile, QStringLiteral("enc/file.bin"), plain);
    const RemoteEntry file = sharedEntry(QStringLiteral("enc/file.bin"), QStringLiteral("file"), plain.size());

    // Set once for both shares. The first ignores it because two files can't be one raw address,
    // and the second shows that it outlasts opening the screen again.
    shareLink.setRaw(true);
    create({file, sharedEntry(QStringLiteral("b.txt"), QStringLiteral("text"), 1)});
    EXPECT_TRUE(shareLink.linkText().startsWith(viewer + QStringLiteral("s/"))) << "two files: a manifest link";
    EXPECT_EQ(shareKeys().size(), 1);

    create({file});
    const QString raw = shareLink.linkText();
    EXPECT_TRUE(raw.startsWith(peer.endpoint + QStringLiteral("/") + bucket + QStringLiteral("/enc/file.bin?")))
        << raw.toStdString();
    // The profile is encrypted, yet a raw address carries no key: whoever opens it gets
    // ciphertext.
    EXPECT_FALSE(raw.contains(u'#'));
    // The one manifest is still that of the two-file share above.
    EXPECT_EQ(shareKeys().size(), 1) << "no manifest for a raw address";
    S3StreamedResponse response = run(sendGetRequest(raw.toUtf8(), {}, {}));
    EXPECT_EQ(response.statusCode(), 200);
    const QByteArray served = run(response.readAll());
    EXPECT_EQ(served, getObjectUnsigned(peer, bucket, QStringLiteral("enc/file.bin")));
    // The length is given because the marker contains zero bytes; without it the array would end
    // after "RCLONE".
    EXPECT_TRUE(served.startsWith(QByteArray("RCLONE\0\0", 8))) << "the ciphertext as stored";
}

TEST_F(ShareLinkTest, RefusedManifestUploadClearsBusyAndShowsTheErrorForTenSeconds)
{
    LoopbackServer storage([](const LoopbackServer::Request&) {
        return LoopbackServer::xml(403, R"(<?xml version="1.0" encoding="UTF-8"?>
<Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>)");
    });
    useProfile(upload::uploadProfile(peer, storage.port(), QStringLiteral("bucket")));
    LogCapture log;
    QList<bool> busy;
    // Records the flag at every change. Without seeing it true in between, the final check for
    // false would also pass if it had never been raised.
    QObject::connect(&shareLink, &ShareLinkState::changed, &screen, [&] { busy.append(shareLink.busy()); });

    screen.open(QVariant::fromValue(QList<RemoteEntry>{sharedEntry(QStringLiteral("a.txt"), QStringLiteral("text"), 1)}));
    EXPECT_THROW(run(screen.createLink()), std::runtime_error);

    ASSERT_FALSE(storage.requests().isEmpty());
    EXPECT_EQ(storage.requests().first().method, "PUT");
    EXPECT_TRUE(busy.contains(true));
    EXPECT_FALSE(shareLink.busy());
    EXPECT_FALSE(shareLink.link());
    ASSERT_EQ(snacks.size(), 1);
    // The text names the step and the status; the service's own "Access Denied" is not shown.
    EXPECT_EQ(snacks.first().text, "fileUploadPut HTTP status code: 403");
    EXPECT_EQ(snacks.first().durationMs, 10000);
    EXPECT_EQ(log.lines(), QStringList{"INFO Failed to create link: fileUploadPut HTTP status code: 403"});
}

TEST_F(ShareLinkTest, ViewerAddressMissingIsRefusedBeforeAnythingIsStored)
{
    // Replaces the addresses given in SetUp. The profile and the bucket stay usable, so the
    // missing viewer address is the sole reason for the refusal.
    screen.setAddressesForTesting({QString(), QString()});
    screen.open(QVariant::fromValue(QList<RemoteEntry>{sharedEntry(QStringLiteral("a.txt"), QStringLiteral("text"), 1)}));
    EXPECT_THROW(run(screen.createLink()), std::runtime_error);
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks.first().text, "The share-link viewer address (TESSARY_SHARE_VIEWER_URL) is not configured");
    EXPECT_TRUE(shareKeys().isEmpty());
}

// The menu's "Share link": reported, the last link cleared, and the screen opened on the entries.
TEST_F(ShareLinkTest, ShareActionOpensTheScreenOnTheChosenEntries)
{
    Router router;
    run(router.navigate(Router::Operation::Go, QStringLiteral("/")));
    // A link from an earlier share, there so that the check after the action can tell clearing
    // from never having had one.
    shareLink.setLink(QStringLiteral("https://viewer.example/s/earlier"));
    const QList<RemoteEntry> entries{sharedEntry(QStringLiteral("a.txt"), QStringLiteral("text"), 1),
                                     sharedEntry(QStringLiteral("b.jpg"), QStringLiteral("image"), 2)};
    Location root;
    initRootLocation(root);

    run(createEntryAction(DriveContextAction::shareableLink, EntryActionContext{parts, router, root}, entries)->run());

    EXPECT_EQ(usageReports.features(), QStringList{"sharing"});
    EXPECT_FALSE(shareLink.link());
    ASSERT_EQ(router.routeName(), "shareableLink");
    // The test stands in for the page: it takes the entries from the route's arguments and opens
    // the screen with them, which checks that they survive the trip through a QVariant.
    screen.open(router.pages().last().arguments.value(QStringLiteral("entries")));
    EXPECT_EQ(shareLink.files(), entries);
    EXPECT_EQ(screen.title(), "Files (2)");
    // With two entries there is no single file whose raw address could be offered.
    EXPECT_FALSE(screen.showsRawSwitch());
    EXPECT_EQ(screen.createLabel(), "Create");
}

// Phones hand the link to the system's share sheet, with the screen's title as the subject.
TEST_F(ShareLinkTest, ShareButtonHandsTheLinkToTheShareSheetOnPhones)
{
    EXPECT_FALSE(screen.canShare());
    Platform::overrideForTesting(PlatformKind::Android);
    EXPECT_TRUE(screen.canShare());
    QVariantMap shared;
    MethodChannelBridge::instance().attachHost(
        shareSheetChannelName, [&](QString method, QVariant arguments) -> QCoro::Task<QVariant> {
            shared = arguments.toMap();
            shared.insert(QStringLiteral("method"), method);
            co_return QVariant();
        });
    screen.open(QVariant::fromValue(QList<RemoteEntry>{sharedEntry(QStringLiteral("a.txt"), QStringLiteral("text"), 1)}));
    shareLink.setLink(QStringLiteral("https://viewer.example/s/bGluaw=="));

    screen.share();
    // share() is not awaited here, so the test waits for its effect, the map filled by the host.
    waitUntil([&] { return !shared.isEmpty(); });
    EXPECT_EQ(shared, (QVariantMap{{"method", "shareText"}, {"text", "https://viewer.example/s/bGluaw=="},
                                   {"subject", "Files (1)"}}));
    // The bridge outlives the test, while the handler refers to the local map, so it has to be
    // detached before the map goes away.
    MethodChannelBridge::instance().detachHost(shareSheetChannelName);
}
