#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QDateTime>
#include <QStringList>
#include <optional>

namespace tessary {

class DriveState;
class EntryCache;
class OfflineFilesStore;

// DriveState's entries as a list model for the listing views. It follows the state at each of
// its notifications (so changes made without one show only with the next, as for the state's
// other listeners): appended, inserted and removed entries become row insertions and removals,
// and an entry whose value, selection, offline state or cached entry changed signals its row
// alone, so the views rebuild only that row or tile and keep their scroll position.
class DriveEntryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        TypeRole,
        SubtitleRole,
        SelectedRole,
        OfflineRole,
        CachedRole,
        ParentPathRole,
    };

    DriveEntryListModel(DriveState& state, const EntryCache& entryCache, OfflineFilesStore& offlineFiles,
                        QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    // What one row shows; rows are compared by it to find the ones that changed.
    struct Row {
        QString id;
        QString name;
        QString type;
        QString subtitle;
        bool selected = false;
        bool offline = false;
        bool cached = false;
        QString parentPath;

        bool operator==(const Row&) const = default;
    };

    void follow();
    QList<Row> currentRows() const;
    // Moves the shown rows to `rows` by removals and insertions; false when the common rows are
    // in another order (the caller resets).
    bool moveTo(const QList<Row>& rows);

    DriveState& state_;
    const EntryCache& entryCache_;
    OfflineFilesStore& offlineFiles_;
    QList<Row> rows_;
};

// The detail line of an entry's subtitle: its date ("ddd, dd MMM yyyy HH:mm:ss" in the trash and
// recent listings, "MMM dd yyyy" elsewhere, local time, English names), then " · " and its size
// when it has one; empty for folders.
QString entrySubtitleText(const QString& type, const std::optional<QDateTime>& updatedAt,
                          const std::optional<qint64>& fileSize, bool fullDate);

} // namespace tessary
