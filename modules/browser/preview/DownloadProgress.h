#pragma once

#include "transfers/RemoteEntry.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace tessary {

class S3CancelToken;

// The progress line under a downloading file's name: the bar's percent and its text.
struct DownloadProgressLine {
    int percent = 0;
    QString text; // ":current of :total (:percentage%) loaded", sizes human-readable

    bool operator==(const DownloadProgressLine&) const = default;
};

// The line for `loaded` bytes of the entry; none (and a WARNING on the logger "instance") when the
// entry's size is unset or not above 0, since no share of it can be told.
std::optional<DownloadProgressLine> downloadProgressLine(const RemoteEntry& entry, qint64 loaded);

// The state of the download progress card, the content of the blocking progress dialog while a
// file downloads for a preview or for opening: the entry's icon and name, the progress line of the
// latest byte count, and the close button that cancels the download. The card shows the one most
// recently made, while it lives.
class DownloadProgress : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QUrl iconSource READ iconSource CONSTANT)
    Q_PROPERTY(int iconDimension READ iconDimension CONSTANT)
    Q_PROPERTY(bool hasLine READ hasLine NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(QString lineText READ lineText NOTIFY changed)
public:
    DownloadProgress(RemoteEntry entry, std::shared_ptr<S3CancelToken> cancelToken);
    ~DownloadProgress() override;

    // The card's address for ProgressDialogOptions::content.
    static QUrl cardSource();
    // The progress the card shows, or null.
    static DownloadProgress* shown();

    // The downloaded byte count so far.
    void setLoaded(qint64 bytes);
    Q_INVOKABLE void cancel();

    QString name() const { return entry_.name.value_or(QString()); }
    QUrl iconSource() const;
    int iconDimension() const { return 38; }
    bool hasLine() const { return line_.has_value(); }
    double fraction() const { return line_ ? line_->percent / 100.0 : 0; }
    QString lineText() const { return line_ ? line_->text : QString(); }

Q_SIGNALS:
    void changed();

private:
    RemoteEntry entry_;
    std::shared_ptr<S3CancelToken> cancelToken_;
    std::optional<DownloadProgressLine> line_;
    QPointer<DownloadProgress> previous_;
};

// For QML: the card's singleton "DownloadProgressCard" reads `progress`.
class DownloadProgressCardSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(tessary::DownloadProgress* progress READ progress NOTIFY progressChanged)
public:
    static DownloadProgressCardSource& instance();
    DownloadProgress* progress() const { return DownloadProgress::shown(); }

Q_SIGNALS:
    void progressChanged();
};

} // namespace tessary
