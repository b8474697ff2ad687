/*
 * Hosts the Qt Quick tests for the log and rating screens. Setup builds the surroundings once,
 * before any QML runs: routes and QML types, a temporary home, the opened log box, an in-memory
 * environment with an active profile, and the router. It then registers a LogsProbe as a QML
 * singleton, through which the QML tests seed records, reset and open the rating prompt, and read
 * back what was stored. The probe uses the environment's preferences and the global BoxStore,
 * Platform and Clock, so state carries over between tests unless they reset it.
 */
#include "core/InAppLogger.h"
#include "core/RatingPrompt.h"
#include "core/Router.h"
#include "platform/BoxStore.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "shell/AppRoutes.h"
#include "shell/ShellQmlTypes.h"
#include "storage/ProfileSession.h"
#include "support/Async.h"
#include "support/MemoryAppEnvironment.h"

#include <QFile>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QtQuickTest>
#include <memory>

using namespace tessary;

namespace {

class RecordingStoreReview : public StoreReview {
public:
    bool nativeReviewAvailable() override { return false; }
    void requestNativeReview() override {}
    void openStoreListing(const QString& identifier) override { openedListings << identifier; }

    QStringList openedListings;
};

} // namespace

// The log store, the preferences and a rating prompt posing as Android, for the screens' tests.
class LogsProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* ratingPrompt READ ratingPrompt CONSTANT)

public:
    explicit LogsProbe(MemoryPreferences& preferences) : preferences_(preferences) {}

    QObject* ratingPrompt() { return &prompt_; }

    // Replaces the store's records; each entry is {message, level, context (absent when
    // missing)}, oldest first, one second apart from 01 May 2024 10:20:30.123.
    Q_INVOKABLE void setRecords(const QVariantList& records)
    {
        // box() throws for a box that is not open, so this relies on applicationAvailable() having
        // opened it.
        Box& box = BoxStore::instance().box(inAppLoggerBoxName);
        box.clear();
        QDateTime time(QDate(2024, 5, 1), QTime(10, 20, 30, 123));
        for (const QVariant& entry : records) {
            const QVariantMap fields = entry.toMap();
            InAppLoggerMessage record{fields.value("message").toString(), fields.value("level", "INFO").toString(),
                                      time, std::nullopt, std::nullopt};
            // A context given as an empty string is stored as one, while a missing context stays
            // nullopt.
            if (fields.contains("context"))
                record.context = fields.value("context").toString();
            box.add(QVariant::fromValue(record));
            // The distinct times make the order of the records unambiguous: the third entry gets
            // 10:20:32.123.
            time = time.addSecs(1);
        }
    }
    // The stored messages, newest first.
    Q_INVOKABLE QStringList storedMessages() const
    {
        QStringList messages;
        for (const InAppLoggerMessage& record : InAppLogger().all())
            messages << record.message;
        return messages;
    }
    Q_INVOKABLE QString readFile(const QString& path) const
    {
        QFile file(path);
        // The marker tells a file that could not be opened from an empty one, which returns an
        // empty string.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<unreadable>");
    }

    Q_INVOKABLE void resetRatingPrompt()
    {
        // Closes a dialog left open by an earlier test. It comes before the keys are removed, so
        // anything the answer might store is wiped with the rest.
        prompt_.noThanks();
        for (const QString& key : preferences_.keys())
            preferences_.remove(key);
        storeReview_.openedListings.clear();
        Platform::overrideForTesting(PlatformKind::Android);
        Clock::setForTesting([] { return QDateTime(QDate(2030, 1, 1), QTime(12, 0)); });
    }
    Q_INVOKABLE void showRatingDialog() { prompt_.showDialog(true); }
    // A missing key becomes an invalid QVariant, which QML sees as undefined.
    Q_INVOKABLE QVariant preference(const QString& key) const { return preferences_.value(key).value_or(QVariant()); }
    Q_INVOKABLE QStringList preferenceKeys() const { return preferences_.keys(); }
    Q_INVOKABLE QStringList openedListings() const { return storeReview_.openedListings; }
    // Measures from the frozen clock set in resetRatingPrompt(), so a date postponed by 21 days
    // gives exactly 21.
    Q_INVOKABLE double daysFromNow(qint64 ms) const { return double(ms - Clock::nowMs()) / (24.0 * 3600 * 1000); }

private:
    MemoryPreferences& preferences_;
    RecordingStoreReview storeReview_;
    // Must stay below storeReview_: members are built in declaration order, and the prompt is
    // handed that object.
    RatingPrompt prompt_{setupRatingPrompt(), storeReview_};
};

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        registerAppRoutes();
        registerShellQmlTypes();
        // The export writes into the Downloads folder of this home.
        qputenv("HOME", QFile::encodeName(home_.path()));
        // Keeps the folder settings of the machine's own user from deciding where Downloads is.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(".config")));
        BoxStore::instance().init(home_.filePath("boxes"));
        // Needs no check for an earlier registration, since this slot runs once per process. The
        // adapter has to be in place before log records are written or read.
        BoxStore::instance().registerAdapter<InAppLoggerMessage>(InAppLoggerMessage::typeId,
                                                                 std::make_unique<InAppLoggerMessageAdapter>());
        BoxStore::instance().openBox(inAppLoggerBoxName);
        env_ = std::make_unique<test::MemoryAppEnvironment>();
        // Waits until the settings have loaded, so the screens start from a settled state.
        test::run(env_->settings.load());
        // A sync logger's page needs a profile (only "/logs" opens without one).
        StorageProfile profile;
        profile.bucketName = QStringLiteral("photos");
        profile.keyId = QStringLiteral("key");
        profile.endpoint = QStringLiteral("127.0.0.1");
        env_->session.setActiveProfile(profile);
        router_ = std::make_unique<Router>();
        probe_ = std::make_unique<LogsProbe>(env_->preferences);
        // The engine does not own an instance registered this way; probe_ keeps it alive, and the
        // QML tests all share this one object.
        qmlRegisterSingletonInstance("Tessary.LogsProbe", 1, 0, "LogsProbe", probe_.get());
    }
    void cleanupTestCase()
    {
        Platform::resetOverride();
        Clock::reset();
        env_.reset();
        BoxStore::instance().closeAll();
    }

private:
    // Declared first and therefore destroyed last, so the folder is removed only after the members
    // below are gone.
    QTemporaryDir home_;
    std::unique_ptr<test::MemoryAppEnvironment> env_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<LogsProbe> probe_;
};

// Supplies main() and calls the slots of Setup by name, so renaming one would silently stop it
// from running.
QUICK_TEST_MAIN_WITH_SETUP(logs_qml, Setup)

#include "Setup.moc"
