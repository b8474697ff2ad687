#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <qcoro/qcorotask.h>

namespace tessary {

class Preferences;

// When the app asks a satisfied user for a store rating, and where it sends them.
struct RatingPromptConfig {
    QString preferencePrefix;
    QString googlePlayIdentifier; // the app's package name
    QString appStoreIdentifier;   // the app's App Store id
    int minimumDays = 0;          // before the first prompt
    int remindDays = 0;           // after a postponement
    int minimumLaunches = 0;
    int remindLaunches = 0;       // taken off the launch count by a postponement
};

// The app's configuration: "rateMe2_" keys, 7 days and 3 launches at first, 21 days and 10 more
// launches after a postponement.
RatingPromptConfig setupRatingPrompt();

// The three remembered conditions, stored under the prefix as "minimumDate" (milliseconds since
// the epoch), "launches" and "doNotOpenAgain".
struct RatingPromptState {
    qint64 minimumDateMs = 0;
    qint64 launches = 0; // may go below zero after a postponement
    bool doNotOpenAgain = false;

    // Absent values: minimumDate now + minimumDays, launches 0, doNotOpenAgain false.
    static RatingPromptState read(const Preferences& preferences, const RatingPromptConfig& config);
    // Writes all three, in the order above.
    void write(Preferences& preferences, const RatingPromptConfig& config) const;
    bool isDue(const RatingPromptConfig& config) const;
};

// The platform's store services. Calls may throw; the prompt lets the failure end the attempt.
class StoreReview {
public:
    virtual ~StoreReview();
    // Whether the platform has its own in-app review sheet.
    virtual bool nativeReviewAvailable() = 0;
    virtual void requestNativeReview() = 0;
    // Opens the app's page in the platform's store (or its web page).
    virtual void openStoreListing(const QString& identifier) = 0;
};

// What this build can reach: no native review sheet, the store pages through the browser.
class SystemStoreReview : public StoreReview {
public:
    bool nativeReviewAvailable() override { return false; }
    void requestNativeReview() override; // throws: there is no sheet to show
    void openStoreListing(const QString& identifier) override;
};

// The store page address of an identifier on the running platform (Play package name on
// Android, App Store id on iOS).
QUrl storeListingUrl(const QString& identifier);

// Asks for a rating on Android and iOS once the conditions hold; elsewhere it does nothing and
// writes nothing. Its own dialog (qrc:/qml/core/rating/RatingDialog.qml, placed on the window of
// the file listing) shows while dialogShowing is true and answers through the invokables.
// Every event reads, changes and writes the stored values at once, so attempts that overlap
// never lose each other's counts.
class RatingPrompt : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dialogShowing READ dialogShowing NOTIFY dialogShowingChanged)

public:
    static constexpr int delayMs = 1200;

    RatingPrompt(RatingPromptConfig config, StoreReview& storeReview, QObject* parent = nullptr);

    // The app's prompt (setupRatingPrompt, SystemStoreReview, Preferences::instance()).
    static RatingPrompt& instance();

    // Counts a launch, waits delayMs and shows the prompt when due. Does nothing off mobile.
    QCoro::Task<> run();
    // Shows the native sheet (when preferAppDialog is false and the platform has one) or the
    // app's dialog.
    void showDialog(bool preferAppDialog);

    bool dialogShowing() const { return dialogShowing_; }

    // The dialog's answers.
    Q_INVOKABLE void rate();
    Q_INVOKABLE void maybeLater();
    Q_INVOKABLE void noThanks();
    // Closed without a button (outside tap, back or Escape): a postponement.
    Q_INVOKABLE void dismissed();

    // For QML: run() without waiting.
    Q_INVOKABLE void maybeShow();

Q_SIGNALS:
    void dialogShowingChanged();

private:
    void postpone();
    void update(const std::function<void(RatingPromptState&)>& change);
    void setDialogShowing(bool showing);

    RatingPromptConfig config_;
    StoreReview& storeReview_;
    bool dialogShowing_ = false;
};

// The entry point for the browser's listing body: call it after every build of the listing.
// Starts RatingPrompt::instance().run() on Android and iOS; on desktop it returns at once.
void maybeShowRatingPrompt();

} // namespace tessary
