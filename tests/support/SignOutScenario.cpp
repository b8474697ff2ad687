#include "support/SignOutScenario.h"

#include "account/SignOut.h"
#include "core/AppGlobals.h"
#include "platform/BoxStore.h"
#include "storage/ProfileSession.h"
#include "support/Async.h"
#include "support/ShellActivationSteps.h"

#include <QFile>
#include <gtest/gtest.h>

namespace tessary::test {

SignOutScenario::SignOutScenario()
{
    SecureStorage::setInstanceForTesting(&keyring);
    BoxStore::instance().closeAll();
    BoxStore::instance().init(boxDir.path());
    directories.data = AppDirectory{dataDir.path()};
    setAppVersion(QStringLiteral("2.0.0"));
    run(env.settings.load());
    manager = std::make_unique<TransferManager>(notifications, downloads, uploads, session);
    offline = std::make_unique<OfflineFilesStore>(directories, session, *manager, [](RemoteEntry, QString path) -> QCoro::Task<QString> {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("offline copy");
        co_return QStringLiteral("offline-fingerprint");
    });
    account = std::make_unique<SignedInAccount>(session);
    account->activationSteps = activationSteps();
}

ProfileActivationStepsFactory SignOutScenario::activationSteps()
{
    return [this] {
        return std::make_unique<ShellActivationSteps>(session, [this](const QString& location) { navigated.append(location); });
    };
}

AccountSettings::SignOutParts SignOutScenario::signOutParts()
{
    return {activationSteps(), [this]() -> TransferManager& { return *manager; },
            [this]() -> OfflineFilesStore& { return *offline; }};
}

SignOutScenario::~SignOutScenario()
{
    account.reset();
    offline.reset();
    manager.reset();
    BoxStore::instance().closeAll();
}

UploadTransfer SignOutScenario::queuedUpload(const QString& name)
{
    const QString path = files.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("content");
    file.close();
    LocalFileRef ref(path, UploadDestination::intoFolderKey(QStringLiteral("docs/")));
    return UploadTransfer(ref, *ref.fingerprint, appVersion());
}

void SignOutScenario::fillQueuesAndOfflineFiles()
{
    const UploadTransfer inMap = queuedUpload(QStringLiteral("a.txt"));
    manager->addTransfer(*inMap.fileUpload.fingerprint, inMap);
    manager->enqueueUploads({queuedUpload(QStringLiteral("w.txt")).fileUpload});
    RemoteEntry entry;
    entry.id = QStringLiteral("docs/kept.txt");
    entry.name = QStringLiteral("kept.txt");
    entry.filePath = entry.id;
    entry.fileSize = 12;
    entry.parentId = QStringLiteral("docs/");
    run(offline->makeEntryOffline(entry, *session.activeProfile()));
    EXPECT_EQ(offline->offlineIds(), QStringList{entry.id});
}

std::optional<QString> SignOutScenario::stored(const StorageProfile& profile, const QString& box, const QString& key)
{
    const auto value = BoxStore::instance().openBox(box + u'_' + profileStorageKey(profile)).get(key);
    return value ? std::optional(value->toString()) : std::nullopt;
}

void SignOutScenario::signOut()
{
    ShellActivationSteps steps(session, [this](const QString& location) { navigated.append(location); });
    run(signOutToS3Login(steps, account->client, *manager, *offline));
}

} // namespace tessary::test
