/*
 * Lists the versions of one object key once and turns them, or the failure, into what the versions
 * screen shows. A load first derives the title from the decrypted path, then awaits the listing,
 * and announces both steps through the single changed signal. Rows are built from the stored
 * versions on each read, in the same order, so a row number from the screen is also an index into
 * that list.
 */
#include "browser/actions/VersionsScreenState.h"

#include "browser/listing/DriveService.h"
#include "browser/actions/VersionActions.h"
#include "core/Feedback.h"
#include "core/Utilities.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "storage/ProfileSession.h"
#include "storage/RemotePath.h"
#include "transfers/EntryPath.h"

#include <QLocale>

namespace tessary {

QString versionTileTitle(const EntryVersion& version)
{
    return QLocale::c().toString(version.lastModified.toLocalTime(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
}

// A missing size is shown as 0. With size 12 and the eTag "ab" in quotes, the text is "Size: 12B ·
// eTag: ab" where details do not wrap.
QString versionTileSubtitle(const EntryVersion& version)
{
    if (version.isDeleteMarker)
        return QStringLiteral("Entry deleted");
    QString text = QStringLiteral("Size: ") + QString::number(version.size.value_or(0)) + QStringLiteral("B ");
    if (version.eTag) {
        QString eTag = *version.eTag;
        // The length test keeps a lone quote, which both starts and ends with one, from being cut.
        if (eTag.size() >= 2 && eTag.startsWith(u'"') && eTag.endsWith(u'"'))
            eTag = eTag.mid(1, eTag.size() - 2);
        text += (Platform::wrapsVersionDetails() ? QStringLiteral("\n") : QStringLiteral("\u00B7 "))
            + QStringLiteral("eTag: ") + eTag;
    }
    return text;
}

// The order matters: "SorviError: Exception: x" becomes "x", but "Exception: SorviError: x" keeps
// "SorviError: x".
AppError versionsListingError(const std::exception& failure)
{
    return AppError(removePrefix(removePrefix(QString::fromUtf8(failure.what()), QStringLiteral("SorviError: ")),
                                 QStringLiteral("Exception: ")));
}

VersionsScreenState::VersionsScreenState(const DriveService& drive, QObject* parent) : QObject(parent), drive_(drive) {}

QString VersionsScreenState::title() const
{
    return QStringLiteral("Versions: ") + titleName_;
}

QString VersionsScreenState::errorTitle() const
{
    return error_ ? errorViewContent(*error_).title : QString();
}

QString VersionsScreenState::errorMessage() const
{
    return error_ ? errorViewContent(*error_).message : QString();
}

QUrl VersionsScreenState::errorIcon() const
{
    return error_ ? errorViewContent(*error_).icon : QUrl();
}

bool VersionsScreenState::appleSpinner() const
{
    return Platform::showsAppleActivityIndicator();
}

QVariantList VersionsScreenState::versionRows() const
{
    QVariantList rows;
    for (const EntryVersion& version : versions_)
        rows.append(QVariantMap{{QStringLiteral("title"), versionTileTitle(version)},
                                {QStringLiteral("subtitle"), versionTileSubtitle(version)},
                                {QStringLiteral("latest"), version.isLatest},
                                {QStringLiteral("deleteMarker"), version.isDeleteMarker}});
    return rows;
}

void VersionsScreenState::load(const QString& path)
{
    // Nobody awaits the screen's load: its failure becomes the error view.
    loadVersions(path);
}

QCoro::Task<> VersionsScreenState::loadVersions(QString path)
{
    // The screen may be destroyed while the listing is awaited, so results stay in locals until
    // this pointer has been checked.
    QPointer<VersionsScreenState> self(this);
    try {
        QString plain = decryptRemotePath(path, requireActiveProfile());
        // Without this a key such as a/b/ would end in an empty segment; chopped to a/b it is
        // named "b".
        while (plain.endsWith(u'/'))
            plain.chop(1);
        titleName_ = lastPathSegment(plain);
    } catch (const std::exception& error) {
        // A title that cannot be worked out is not fatal: the listing below uses the path as it
        // was given.
        instanceLogger().warning(QStringLiteral("The versions screen cannot name its key"), QString::fromUtf8(error.what()));
    }
    // Lets the title appear while the versions are still loading.
    Q_EMIT changed();
    std::optional<AppError> failure;
    QList<EntryVersion> versions;
    try {
        versions = co_await drive_.listEntryVersions(path, true, false);
    } catch (const std::exception& error) {
        failure = versionsListingError(error);
    }
    if (!self)
        co_return;
    if (failure)
        error_ = std::move(failure);
    else
        versions_ = std::move(versions);
    // Set after the error or the versions, so that listeners to the signal find a complete result.
    loading_ = false;
    Q_EMIT changed();
}

void VersionsScreenState::showActions(int row)
{
    // Passing the check also means that the sheet gets exactly one version, copied out of the
    // list.
    if (row < 0 || row >= versions_.size())
        return;
    // The sheet runs the chosen action on its own; nobody awaits it here.
    showVersionActionSheet({versions_.at(row)}, drive_);
}

} // namespace tessary
