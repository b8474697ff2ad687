#include "core/RatingPrompt.h"

#include "core/AboutPage.h"
#include "core/CrashReporter.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/Preferences.h"

#include <QCoro/QCoroTimer>
#include <chrono>
#include <stdexcept>

namespace tessary {

namespace {

constexpr qint64 dayMs = 24LL * 60 * 60 * 1000;

QString key(const RatingPromptConfig& config, const char* name)
{
    return config.preferencePrefix + QLatin1String(name);
}

} // namespace

RatingPromptConfig setupRatingPrompt()
{
    RatingPromptConfig config;
    config.preferencePrefix = QStringLiteral("rateMe2_");
    config.googlePlayIdentifier = QStringLiteral("app.tessary");
    config.appStoreIdentifier = QStringLiteral("0000000000");
    config.minimumDays = 7;
    config.remindDays = 21;
    config.minimumLaunches = 3;
    config.remindLaunches = 10;
    return config;
}

RatingPromptState RatingPromptState::read(const Preferences& preferences, const RatingPromptConfig& config)
{
    RatingPromptState state;
    state.minimumDateMs = preferences.intValue(key(config, "minimumDate"))
                              .value_or(Clock::nowMs() + config.minimumDays * dayMs);
    state.launches = preferences.intValue(key(config, "launches")).value_or(0);
    state.doNotOpenAgain = preferences.boolValue(key(config, "doNotOpenAgain")).value_or(false);
    return state;
}

void RatingPromptState::write(Preferences& preferences, const RatingPromptConfig& config) const
{
    preferences.setValue(key(config, "minimumDate"), minimumDateMs);
    preferences.setValue(key(config, "launches"), launches);
    preferences.setValue(key(config, "doNotOpenAgain"), doNotOpenAgain);
}

bool RatingPromptState::isDue(const RatingPromptConfig& config) const
{
    return Clock::nowMs() > minimumDateMs && launches >= config.minimumLaunches && !doNotOpenAgain;
}

StoreReview::~StoreReview() = default;

void SystemStoreReview::requestNativeReview()
{
    throw std::logic_error("This platform has no native review sheet");
}

void SystemStoreReview::openStoreListing(const QString& identifier)
{
    // Whether the store or a browser opened is not used: the user is already on their way.
    openExternalUrl(storeListingUrl(identifier));
}

QUrl storeListingUrl(const QString& identifier)
{
    if (Platform::appStore() == AppStore::apple)
        return QUrl(QStringLiteral("https://apps.apple.com/app/id") + identifier);
    return QUrl(QStringLiteral("https://play.google.com/store/apps/details?id=") + identifier);
}

RatingPrompt::RatingPrompt(RatingPromptConfig config, StoreReview& storeReview, QObject* parent)
    : QObject(parent), config_(std::move(config)), storeReview_(storeReview)
{
}

RatingPrompt& RatingPrompt::instance()
{
    static SystemStoreReview storeReview;
    static RatingPrompt prompt(setupRatingPrompt(), storeReview);
    return prompt;
}

QCoro::Task<> RatingPrompt::run()
{
    if (!Platform::showsRatingPrompt())
        co_return;
    update([](RatingPromptState& state) { ++state.launches; });
    co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    if (RatingPromptState::read(Preferences::instance(), config_).isDue(config_))
        showDialog(!Platform::prefersNativeReviewSheet());
}

void RatingPrompt::showDialog(bool preferAppDialog)
{
    if (!preferAppDialog && storeReview_.nativeReviewAvailable()) {
        postpone();
        storeReview_.requestNativeReview();
        return;
    }
    setDialogShowing(true);
}

void RatingPrompt::rate()
{
    update([](RatingPromptState& state) { state.doNotOpenAgain = true; });
    setDialogShowing(false);
    storeReview_.openStoreListing(Platform::appStore() == AppStore::apple ? config_.appStoreIdentifier
                                                                          : config_.googlePlayIdentifier);
}

void RatingPrompt::maybeLater()
{
    postpone();
    setDialogShowing(false);
}

void RatingPrompt::noThanks()
{
    setDialogShowing(false);
}

void RatingPrompt::dismissed()
{
    if (!dialogShowing_)
        return; // closed by one of the buttons, which already answered
    maybeLater();
}

void RatingPrompt::maybeShow()
{
    startReported(QStringLiteral("Rating prompt"), run());
}

void RatingPrompt::postpone()
{
    update([this](RatingPromptState& state) {
        state.minimumDateMs = Clock::nowMs() + config_.remindDays * dayMs;
        state.launches -= config_.remindLaunches;
    });
}

void RatingPrompt::update(const std::function<void(RatingPromptState&)>& change)
{
    Preferences& preferences = Preferences::instance();
    RatingPromptState state = RatingPromptState::read(preferences, config_);
    change(state);
    state.write(preferences, config_);
}

void RatingPrompt::setDialogShowing(bool showing)
{
    if (dialogShowing_ == showing)
        return;
    dialogShowing_ = showing;
    Q_EMIT dialogShowingChanged();
}

void maybeShowRatingPrompt()
{
    if (Platform::showsRatingPrompt())
        RatingPrompt::instance().maybeShow();
}

} // namespace tessary
