#pragma once

#include "browser/share/ShareLinkAddresses.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QCoro/QCoroTask>

namespace tessary {

class ShareLinkState;

// The state behind the share-link screen (QML "ShareLinkScreenState" of "Tessary.Browser"): the
// form's values as the screen shows them and its actions over the app's ShareLinkState, which it
// is made with. The screen calls open() with the route's entries when it is first built. Creating
// runs on the active profile.
class ShareLinkScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool initialised READ initialised NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool raw READ raw WRITE setRaw NOTIFY changed)
    Q_PROPERTY(bool showsRawSwitch READ showsRawSwitch NOTIFY changed)
    Q_PROPERTY(bool hasLink READ hasLink NOTIFY changed)
    Q_PROPERTY(QString link READ link NOTIFY changed)
    Q_PROPERTY(QString createLabel READ createLabel NOTIFY changed)
    Q_PROPERTY(bool canShare READ canShare CONSTANT)
    // Copying a link that carries the profile's key asks first; a raw presigned link carries none.
    Q_PROPERTY(bool asksBeforeCopy READ asksBeforeCopy NOTIFY changed)
    Q_PROPERTY(QString secureSharingPage READ secureSharingPage CONSTANT)
    // The "Valid until" field: its value and bounds (now to now + 7 days, at each open).
    Q_PROPERTY(QDateTime validUntil READ validUntil NOTIFY changed)
    Q_PROPERTY(QDateTime earliest READ earliest NOTIFY changed)
    Q_PROPERTY(QDateTime latest READ latest NOTIFY changed)

public:
    static inline const QString copiedMessage = QStringLiteral("Link copied to clipboard");
    static inline const QString generatedMessage = QStringLiteral("Link generated");
    static constexpr int failureMessageMs = 10000;

    explicit ShareLinkScreenState(ShareLinkState& state, QObject* parent = nullptr);

    QString title() const;
    bool initialised() const;
    bool busy() const;
    bool raw() const;
    void setRaw(bool raw);
    bool showsRawSwitch() const;
    bool hasLink() const;
    // The link made last, "" before one is made.
    QString link() const;
    QString createLabel() const;
    bool canShare() const;
    bool asksBeforeCopy() const;
    QString secureSharingPage() const { return addresses_.secureSharingPage; }
    QDateTime validUntil() const;
    QDateTime earliest() const { return earliest_; }
    QDateTime latest() const { return latest_; }

    // The route's entries (a QList<RemoteEntry>) become the files to share, and the field's
    // bounds start from now.
    Q_INVOKABLE void open(const QVariant& entries);
    // The field's change: stored in the option "expiresAt" as text that parses back.
    Q_INVOKABLE void setValidUntil(const QDateTime& time);
    // The Create button; a failure is shown, logged and passed on to the top-level guard.
    Q_INVOKABLE void create();
    // Puts the link on the clipboard (the warning, when asked for, was answered before).
    Q_INVOKABLE void copy();
    // The system's share sheet with the link, on platforms that have one.
    Q_INVOKABLE void share();

    // Completes when the creation has ended; throws what create() passes on.
    QCoro::Task<> createLink();
    void setAddressesForTesting(ShareLinkAddresses addresses) { addresses_ = std::move(addresses); }

Q_SIGNALS:
    void changed();

private:
    ShareLinkState& state_;
    ShareLinkAddresses addresses_ = ShareLinkAddresses::configured();
    QDateTime earliest_;
    QDateTime latest_;
};

} // namespace tessary
