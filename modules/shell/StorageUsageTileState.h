#pragma once

#include "storage/StorageProfile.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

namespace tessary {

class ProfileSession;
class FeatureUsageReporter;
class StorageUsageStats;

// How long ago, in words ("a few seconds ago", "5 minutes ago", "a year ago"); a time in the
// future (a clock set back) reads as just now.
QString relativeAgeText(qint64 secondsAgo);

// What the storage tile shows for a profile: the subtitle lines under the title, and the age of
// the figures ("" when they were never fetched).
struct StorageUsageTileTexts {
    QStringList lines;
    QString age;
    bool fetched = false;
    // -1 without a known available size (the bar is shown full), else the whole percentage used.
    int percentUsed = -1;
};
StorageUsageTileTexts storageUsageTileTexts(const StorageProfile& profile, qint64 nowSeconds);

// The state behind the drawer's storage tile (made by ShellScreens): the active profile's stored
// usage figures and the loading flag of StorageUsageStats, and the refresh action.
class StorageUsageTileState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool fetched READ fetched NOTIFY changed)
    Q_PROPERTY(QStringList lines READ lines NOTIFY changed)
    Q_PROPERTY(QString age READ age NOTIFY changed)
    Q_PROPERTY(int percentUsed READ percentUsed NOTIFY changed)

public:
    StorageUsageTileState(ProfileSession& session, StorageUsageStats& stats, FeatureUsageReporter& reporter,
                          QObject* parent = nullptr);

    bool hasProfile() const;
    bool loading() const;
    bool fetched() const { return texts().fetched; }
    QStringList lines() const { return texts().lines; }
    QString age() const { return texts().age; }
    int percentUsed() const { return texts().percentUsed; }

    // The refresh button: reports the feature's use (not awaited), then fetches. A failure is
    // shown in an error toast; the figures stay as they were.
    Q_INVOKABLE void refresh();
    QCoro::Task<> refreshNow();

Q_SIGNALS:
    void changed();

private:
    StorageUsageTileTexts texts() const;

    ProfileSession& session_;
    StorageUsageStats& stats_;
    FeatureUsageReporter& reporter_;
};

} // namespace tessary
