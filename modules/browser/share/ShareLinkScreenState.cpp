/*
 * Connects the share screen to the longer-lived share state: getters derive what is shown, setters
 * write through, and the state's change signal is passed on as the screen's own. Opening sets the
 * files and the date bounds, after which a creation can run. The creation works on the shared
 * state and its own copy of the addresses, then reports success or a masked failure.
 */
#include "browser/share/ShareLinkScreenState.h"

#include "browser/share/ShareLinkCreation.h"
#include "browser/share/ShareLinkExpiry.h"
#include "browser/share/ShareLinkState.h"
#include "core/CrashReporter.h"
#include "core/Feedback.h"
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

// Equal to the cap on a link's life, so the field's range and the cap agree.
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
        // Inside the try, so an unreadable expiry text is shown and logged like any other failure.
        const qint64 expiry = shareLinkExpirySeconds(state.expiresAt(), Clock::now());
        const StorageProfile profile = requireActiveProfile();
        // The raw flag outlives a share, so it may still be set when several files are opened; the
        // count then selects the viewer link.
        if (state.raw() && state.fileCount() == 1)
            co_await createRawPresignedLink(state, profile, expiry);
        else
            co_await createShareLink(state, profile, expiry, std::move(addresses));
    } catch (const std::exception& error) {
        const QString text = maskUrlQueries(QString::fromUtf8(error.what()));
        showSnackMessage(text, SnackOptions{std::nullopt, std::nullopt, ShareLinkScreenState::failureMessageMs});
        instanceLogger().info(failureLogPrefix + text);
        // A new exception replaces the caught one, so whoever handles it further up gets only the
        // masked text.
        throw ShareLinkCreationError(text);
    }
    // Reached only after success, since the handler above always throws.
    showSnackMessage(ShareLinkScreenState::generatedMessage);
}

} // namespace

ShareLinkScreenState::ShareLinkScreenState(ShareLinkState& state, QObject* parent) : QObject(parent), state_(state)
{
    connect(&state_, &ShareLinkState::changed, this, &ShareLinkScreenState::changed);
}


QString ShareLinkScreenState::title() const
{
    return QStringLiteral("Files (%1)").arg(state_.fileCount());
}

bool ShareLinkScreenState::initialised() const { return state_.initialised(); }
bool ShareLinkScreenState::busy() const { return state_.busy(); }
bool ShareLinkScreenState::raw() const { return state_.raw(); }

void ShareLinkScreenState::setRaw(bool raw)
{
    state_.setRaw(raw);
}

// A raw link covers a single object, so the choice disappears from two files on.
bool ShareLinkScreenState::showsRawSwitch() const { return state_.fileCount() < 2; }
bool ShareLinkScreenState::hasLink() const { return state_.link().has_value(); }
QString ShareLinkScreenState::link() const { return state_.linkText(); }

QString ShareLinkScreenState::createLabel() const
{
    return hasLink() ? QStringLiteral("Recreate") : QStringLiteral("Create");
}

bool ShareLinkScreenState::canShare() const { return Platform::hasShareSheet(); }

bool ShareLinkScreenState::asksBeforeCopy() const
{
    return state_.linkCarriesKey();
}

QDateTime ShareLinkScreenState::validUntil() const
{
    if (state_.expiresAt()) {
        try {
            return parseShareLinkExpiresAt(*state_.expiresAt());
        } catch (const ShareLinkExpiryError&) {
            // Shown as the default; creating with it reports the bad value.
        }
    }
    // No chosen time means the longest validity, which is the upper bound taken at the last open.
    return latest_;
}

void ShareLinkScreenState::open(const QVariant& entries)
{
    earliest_ = Clock::now();
    latest_ = earliest_.addSecs(fieldRangeSeconds);
    state_.setFiles(entries.value<QList<RemoteEntry>>());
    // Setting the files sends no signal, so this one refreshes the title and the date bounds
    // together.
    Q_EMIT changed();
}

void ShareLinkScreenState::setValidUntil(const QDateTime& time)
{
    // The state's signal comes back through the connection made in the constructor, so none is
    // emitted here.
    state_.setExpiresAt(shareLinkExpiresAtText(time));
}

QCoro::Task<> ShareLinkScreenState::createLink()
{
    // Passes no pointer to this object: the state is a reference to the shared one and the
    // addresses are copied.
    return runCreation(state_, addresses_);
}

void ShareLinkScreenState::create()
{
    startReported(QStringLiteral("Creating a share link"), createLink());
}

void ShareLinkScreenState::copy()
{
    if (!state_.link())
        return;
    QGuiApplication::clipboard()->setText(*state_.link());
    showSnackMessage(copiedMessage);
}

void ShareLinkScreenState::share()
{
    if (!state_.link())
        return;
    startReported(QStringLiteral("Sharing a link"), shareText(*state_.link(), title()));
}

} // namespace tessary
