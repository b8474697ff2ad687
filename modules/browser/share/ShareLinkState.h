#pragma once

#include "transfers/RemoteEntry.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace tessary {

// The share-link screen's state, one for the run: the entries to share, the options of the link
// and the link made last. The entries are the state's own copies: presigning them never reaches
// the listing they were picked from. The raw flag and the option "expiresAt" carry over from one
// share to the next.
class ShareLinkState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool initialised READ initialised NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool raw READ raw WRITE setRaw NOTIFY changed)
    Q_PROPERTY(QString link READ linkText NOTIFY changed)
    Q_PROPERTY(int fileCount READ fileCount NOTIFY changed)

public:
    static inline const QString expiresAtOption = QStringLiteral("expiresAt");

    ShareLinkState();

    bool initialised() const { return initialised_; }
    bool busy() const { return busy_; }
    bool raw() const { return raw_; }
    const std::optional<QString>& link() const { return link_; }
    QString linkText() const { return link_.value_or(QString()); }
    // Whether the link hands out the profile's key (in its fragment), not the bare object.
    bool linkCarriesKey() const { return link_ && linkCarriesKey_; }
    const QList<RemoteEntry>& files() const { return files_; }
    int fileCount() const { return int(files_.size()); }
    const QVariantMap& options() const { return options_; }
    // The option "expiresAt": the text of the chosen date-time, or none (then the longest expiry).
    std::optional<QString> expiresAt() const;

    // The four options of a new share ("allowEdit", "allowDownload", "password", "expiresAt"),
    // initialised, and a notification.
    void resetOptions();
    // The share route hands the chosen entries over before the screen is built: no notification.
    void setFiles(QList<RemoteEntry> files) { files_ = std::move(files); }
    void setRaw(bool raw);
    void setExpiresAt(const QString& text);
    // Each open of the share screen starts without a link (no notification: nothing shows it yet).
    void clearLink() { link_.reset(); }
    void setBusy(bool busy);
    void setLink(QString link, bool carriesKey = false);

Q_SIGNALS:
    void changed();

private:
    QList<RemoteEntry> files_;
    bool initialised_ = false;
    bool busy_ = false;
    bool raw_ = false;
    std::optional<QString> link_;
    bool linkCarriesKey_ = false;
    QVariantMap options_;
};

} // namespace tessary
