/*
 * Keeps a list model in step with the browser's entries and reports each difference to the views
 * as narrowly as it can. A change of the state or of the offline files builds a fresh list of
 * rows; removals and insertions first bring the shown rows to the same ids, then rows that still
 * differ are signalled one by one. A list that cannot be followed this way is reset. Views read
 * only the stored rows, which therefore may change only together with the matching signal.
 */
#include "browser/listing/DriveEntryListModel.h"

#include "browser/listing/DriveState.h"
#include "browser/listing/EntryCache.h"
#include "browser/listing/EntrySubtitle.h"
#include "core/ByteSize.h"
#include "transfers/OfflineFilesStore.h"

#include <QLocale>
#include <QSet>

namespace tessary {

namespace {

bool listsFullDates(const std::optional<Location>& location)
{
    return location
        && (location->kind == LocationKind::TrashRootLocation || location->kind == LocationKind::TrashFolderLocation
            || location->kind == LocationKind::RecentLocation);
}

template<typename Rows>
QSet<QString> idsOf(const Rows& rows)
{
    QSet<QString> ids;
    for (const auto& row : rows)
        ids.insert(row.id);
    return ids;
}

} // namespace

QString entrySubtitleText(const QString& type, const std::optional<QDateTime>& updatedAt,
                          const std::optional<qint64>& fileSize, bool fullDate)
{
    if (type == QLatin1String("folder"))
        return {};
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QString text = updatedAt ? english.toString(updatedAt->toLocalTime(), fullDate
                                                                             ? QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")
                                                                             : QStringLiteral("MMM dd yyyy"))
                             : QString();
    if (fileSize) {
        // The separator belongs between two parts: a file without a date shows its size alone.
        if (!text.isEmpty())
            text += QStringLiteral(" \u00B7 ");
        text += formatByteSize(*fileSize);
    }
    return text;
}

// Only connects; the model stays empty until the state or the offline files send their first
// notification.
DriveEntryListModel::DriveEntryListModel(DriveState& state, const EntryCache& entryCache,
                                         OfflineFilesStore& offlineFiles, QObject* parent)
    : QAbstractListModel(parent), state_(state), entryCache_(entryCache), offlineFiles_(offlineFiles)
{
    connect(&state_, &DriveState::changed, this, &DriveEntryListModel::follow);
    connect(&offlineFiles_, &OfflineFilesStore::changed, this, &DriveEntryListModel::follow);
}

int DriveEntryListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat. A valid parent is one of its rows, and rows have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant DriveEntryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row& row = rows_[index.row()];
    switch (role) {
    case IdRole:
        return row.id;
    case NameRole:
        return row.name;
    case TypeRole:
        return row.type;
    case SubtitleRole:
        return row.subtitle;
    case SelectedRole:
        return row.selected;
    case OfflineRole:
        return row.offline;
    case CachedRole:
        return row.cached;
    case ParentPathRole:
        return row.parentPath;
    default:
        return {};
    }
}

QHash<int, QByteArray> DriveEntryListModel::roleNames() const
{
    return {{IdRole, "id"},           {NameRole, "name"},       {TypeRole, "type"},     {SubtitleRole, "subtitle"},
            {SelectedRole, "selected"}, {OfflineRole, "offline"}, {CachedRole, "cached"},
            {ParentPathRole, "parentPath"}};
}

QList<DriveEntryListModel::Row> DriveEntryListModel::currentRows() const
{
    // Sets make the lookup per entry cheap, as every notification rebuilds all rows.
    const QSet<QString> selected(state_.selection().ids().begin(), state_.selection().ids().end());
    const QSet<QString> offline(offlineFiles_.offlineIds().begin(), offlineFiles_.offlineIds().end());
    const bool fullDates = listsFullDates(state_.location());
    const std::optional<LocationKind> kind =
        state_.location() ? std::optional<LocationKind>(state_.location()->kind) : std::nullopt;
    const std::optional<StorageProfile> profile = state_.locationProfile();
    const std::optional<bool> versioning = profile ? profile->supportVersioning : std::nullopt;
    // The album list's rows show the album rule's detail line.
    const auto subtitleOf = [&](const RemoteEntry& entry) {
        // An empty kind compares unequal to any location kind, so without a location the ordinary
        // subtitle is used.
        return kind == LocationKind::DeviceAlbumsLocation
            ? albumEntrySubtitleText(entry, QStringLiteral("MMM dd yyyy"))
            : entrySubtitleText(entry.type, entry.updatedAt, entry.fileSize, fullDates);
    };
    QList<Row> rows;
    rows.reserve(state_.entries().size());
    for (const RemoteEntry& entry : state_.entries())
        rows.append(Row{entry.id, entry.name.value_or(QString()), entry.type, subtitleOf(entry),
                        selected.contains(entry.id), offline.contains(entry.id), entryCache_.get(entry.id).has_value(),
                        entryParentPathLine(entry, kind, versioning)});
    return rows;
}

void DriveEntryListModel::follow()
{
    const QList<Row> rows = currentRows();
    if (!moveTo(rows)) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
        return;
    }
    // After moveTo succeeds both lists hold the same ids at the same places, so comparing by
    // position is enough. Rows just inserted already carry their new values and are not signalled
    // again.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows_[i] == rows[i])
            continue;
        rows_[i] = rows[i];
        Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
}

// Works in two passes once the ids common to both lists prove to be in the same order. From a, b,
// c to a, x, y, c the common ids are a, c on both sides: b is removed, then x and y are inserted
// as rows 1 to 2. It returns false before touching any row, so the caller can still reset from an
// intact list.
bool DriveEntryListModel::moveTo(const QList<Row>& rows)
{
    const QSet<QString> newIds = idsOf(rows);
    const QSet<QString> oldIds = idsOf(rows_);
    // Ids listed twice cannot be followed row by row.
    if (newIds.size() != rows.size() || oldIds.size() != rows_.size())
        return false;
    QList<QString> kept;
    for (const Row& row : rows_)
        if (newIds.contains(row.id))
            kept.append(row.id);
    QList<QString> common;
    for (const Row& row : rows)
        if (oldIds.contains(row.id))
            common.append(row.id);
    if (kept != common)
        return false;
    // From the back, so that a removal does not shift the rows still to be visited.
    for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
        if (newIds.contains(rows_[i].id))
            continue;
        beginRemoveRows({}, int(i), int(i));
        rows_.removeAt(i);
        endRemoveRows();
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (oldIds.contains(rows[i].id))
            continue;
        // Neighbouring new rows go in under one signal. Everything before i already matches the
        // target, which is why a target position can serve as the insertion position.
        qsizetype end = i;
        while (end + 1 < rows.size() && !oldIds.contains(rows[end + 1].id))
            ++end;
        beginInsertRows({}, int(i), int(end));
        for (qsizetype j = i; j <= end; ++j)
            rows_.insert(j, rows[j]);
        endInsertRows();
        i = end;
    }
    return true;
}

} // namespace tessary
