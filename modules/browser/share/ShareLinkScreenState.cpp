#include "browser/share/ShareLinkScreenState.h"

#include "browser/share/ShareLinkCreation.h"
#include "browser/share/ShareLinkExpiry.h"
#include "browser/share/ShareLinkState.h"
#include "core/CrashReporter.h"
#include "core/Feedback.h"
#include "core/Services.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "platform/SecretMask.h"
#include "platform/ShareSheet.h"
#include "storage/ProfileSession.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tessary {

namespace {

constexpr qint64 fieldRangeSeconds = maxShareLinkExpirySeconds;
// Out here: g++ 12 cannot keep a string literal's array in a coroutine frame.
const QString failureLogPrefix = QStringLiteral("Failed to create link: ");

// A creation's failure as it may be shown and logged: the text of a failed request may hold the
// presigned address it went to, which works for anyone until it expires.
class ShareLinkCreationError : public std::runtime_error {
public:
    explicit ShareLinkCreationError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Runs on the state of the run, not on the screen's: the screen may be closed before it ends.
QCoro::Task<> runCreation(ShareLinkState& state, ShareLinkAddresses addresses)
{
    try {
        const qint64 expiry = shareLinkExpirySeconds(state.expiresAt(), Clock::now());
        const StorageProfile profile = requireActiveProfile();
        if (state.raw() && state.fileCount() == 1)
            co_await createRawPresignedLink(state, profile, expiry);
        else
            co_await createShareLink(state, profile, expiry, std::move(addresses));
    } catch (const std::exception& error) {
        const QString text = maskUrlQueries(QString::fromUtf8(error.what()));
        showSnackMessage(text, SnackOptions{std::nullopt, std::nullopt, ShareLinkScreenState::failureMessageMs});
        instanceLogger().info(failureLogPrefix + text);
        throw ShareLinkCreationError(text);
    }
    showSnackMessage(ShareLinkScreenState::generatedMessage);
}

} // namespace

ShareLinkScreenState::ShareLinkScreenState(QObject* parent) : QObject(parent) {}

void ShareLinkScreenState::setServices(QObject* services)
{
    if (services_ == services)
        return;
    disconnect(stateConnection_);
    // Anything but the provider tree leaves the screen empty (a screen built outside the app).
    services_ = qobject_cast<Services*>(services);
    if (ShareLinkState* shared = state())
        stateConnection_ = connect(shared, &ShareLinkState::changed, this, &ShareLinkScreenState::changed);
    Q_EMIT changed();
}

ShareLinkState* ShareLinkScreenState::state() const
{
    auto* tree = qobject_cast<Services*>(services_);
    return tree ? &tree->get<ShareLinkState>() : nullptr;
}

QString ShareLinkScreenState::title() const
{
    return QStringLiteral("Files (%1)").arg(state() ? state()->fileCount() : 0);
}

bool ShareLinkScreenState::initialised() const { return state() && state()->initialised(); }
bool ShareLinkScreenState::busy() const { return state() && state()->busy(); }
bool ShareLinkScreenState::raw() const { return state() && state()->raw(); }

void ShareLinkScreenState::setRaw(bool raw)
{
    if (ShareLinkState* shared = state())
        shared->setRaw(raw);
}

bool ShareLinkScreenState::showsRawSwitch() const { return state() && state()->fileCount() < 2; }
bool ShareLinkScreenState::hasLink() const { return state() && state()->link(); }
QString ShareLinkScreenState::link() const { return state() ? state()->linkText() : QString(); }

QString ShareLinkScreenState::createLabel() const
{
    return hasLink() ? QStringLiteral("Recreate") : QStringLiteral("Create");
}

bool ShareLinkScreenState::canShare() const { return Platform::hasShareSheet(); }

bool ShareLinkScreenState::asksBeforeCopy() const
{
    return state() && state()->linkCarriesKey();
}

QDateTime ShareLinkScreenState::validUntil() const
{
    if (ShareLinkState* shared = state(); shared && shared->expiresAt()) {
        try {
            return parseShareLinkExpiresAt(*shared->expiresAt());
        } catch (const ShareLinkExpiryError&) {
            // Shown as the default; creating with it reports the bad value.
        }
    }
    return latest_;
}

void ShareLinkScreenState::open(const QVariant& entries)
{
    earliest_ = Clock::now();
    latest_ = earliest_.addSecs(fieldRangeSeconds);
    if (ShareLinkState* shared = state())
        shared->setFiles(entries.value<QList<RemoteEntry>>());
    Q_EMIT changed();
}

void ShareLinkScreenState::setValidUntil(const QDateTime& time)
{
    if (ShareLinkState* shared = state())
        shared->setExpiresAt(shareLinkExpiresAtText(time));
}

QCoro::Task<> ShareLinkScreenState::createLink()
{
    ShareLinkState* shared = state();
    if (!shared)
        throw std::logic_error("The share screen was not given the app's services");
    return runCreation(*shared, addresses_);
}

void ShareLinkScreenState::create()
{
    startReported(QStringLiteral("Creating a share link"), createLink());
}

void ShareLinkScreenState::copy()
{
    ShareLinkState* shared = state();
    if (!shared || !shared->link())
        return;
    QGuiApplication::clipboard()->setText(*shared->link());
    showSnackMessage(copiedMessage);
}

void ShareLinkScreenState::share()
{
    ShareLinkState* shared = state();
    if (!shared || !shared->link())
        return;
    startReported(QStringLiteral("Sharing a link"), shareText(*shared->link(), title()));
}

} // namespace tessary
