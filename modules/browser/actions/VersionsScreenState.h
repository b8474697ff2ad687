#pragma once

#include "browser/listing/EntryVersion.h"
#include "storage/AppError.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QCoro/QCoroTask>
#include <exception>
#include <optional>

namespace tessary {

class DriveService;

// A version tile's title: the time in local time, "Tue, 05 Mar 2024 14:03:09" with English names.
QString versionTileTitle(const EntryVersion& version);
// "Entry deleted" for a delete marker; else "Size: <n>B " and, with an eTag, the separator
// (a line break where details wrap, else "· ") and "eTag: " + the eTag without its quotes.
QString versionTileSubtitle(const EntryVersion& version);

// The error view's error for a failed versions listing: the failure's text without a leading
// "SorviError: " and then "Exception: " (the default message when nothing is left).
AppError versionsListingError(const std::exception& failure);

// The state behind the versions screen (QML "VersionsScreenState" of "Tessary.Browser"): the
// versions and delete markers of one object key, newest first, listed once when the screen
// hands over the key (load); deleting or restoring from the screen does not reload them.
class VersionsScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString errorTitle READ errorTitle NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QUrl errorIcon READ errorIcon NOTIFY changed)
    // One map per version: title, subtitle, latest, deleteMarker.
    Q_PROPERTY(QVariantList versions READ versionRows NOTIFY changed)
    // The spinner is the system's activity indicator where the platform has one.
    Q_PROPERTY(bool appleSpinner READ appleSpinner CONSTANT)

public:
    explicit VersionsScreenState(const DriveService& drive, QObject* parent = nullptr);

    // "Versions: " + the last segment of the plain path (empty until it is known).
    QString title() const;
    bool loading() const { return loading_; }
    bool hasError() const { return error_.has_value(); }
    QString errorTitle() const;
    QString errorMessage() const;
    QUrl errorIcon() const;
    QVariantList versionRows() const;
    const QList<EntryVersion>& versions() const { return versions_; }
    bool appleSpinner() const;

    // Lists the versions of the key (the route's path) and works out the title.
    Q_INVOKABLE void load(const QString& path);
    // The error view's "Try Again": the screen lists once, when it opens.
    Q_INVOKABLE void retry() {}
    // The sheet of actions for the version in that row.
    Q_INVOKABLE void showActions(int row);

    QCoro::Task<> loadVersions(QString path);

Q_SIGNALS:
    void changed();

private:
    const DriveService& drive_;
    QString titleName_;
    bool loading_ = true;
    std::optional<AppError> error_;
    QList<EntryVersion> versions_;
};

} // namespace tessary
