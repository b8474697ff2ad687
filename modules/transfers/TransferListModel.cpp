/*
 * Presents one tab of the transfers screen as a Qt list model and passes row and app-bar actions
 * on to the manager. A manager notification leads to rebuild, which takes a fresh list of rows and
 * tells the view either that contents changed or that the model was reset. The functions that turn
 * a row into title, status and progress are free functions, used by data for the matching roles.
 * Actions do not edit the rows; the changed state comes back through the next rebuild.
 */
#include "transfers/TransferListModel.h"

#include "core/AppGlobals.h"
#include "core/ByteSize.h"
#include "core/Translate.h"
#include "platform/Logger.h"
#include "transfers/TransferManager.h"

namespace tessary {

namespace {

// Rows that stand for the same transfers in the same places: only their contents changed.
bool sameLayout(const QList<TransferRow>& a, const QList<TransferRow>& b)
{
    // Order counts: the same keys in another order are a different layout and lead to a reset.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || a[i].queued != b[i].queued ||
            transferType(a[i].transfer) != transferType(b[i].transfer))
            return false;
    return true;
}

} // namespace

QString transferSectionTitle(FileTransferType type)
{
    // The switch has no default, so a value outside the listed types falls through to the empty
    // title below.
    switch (type) {
    case FileTransferType::download: return translate(QStringLiteral("Downloads"));
    case FileTransferType::upload: return translate(QStringLiteral("Uploads"));
    case FileTransferType::offline: return translate(QStringLiteral("Offline"));
    case FileTransferType::backup: return translate(QStringLiteral("Media backups"));
    case FileTransferType::sync_download: return translate(QStringLiteral("Sync downloads"));
    case FileTransferType::sync_upload: return translate(QStringLiteral("Sync uploads"));
    }
    return {};
}

TransferQueueStatus rowStatus(const TransferRow& row)
{
    // Asked before the transfer's own status, because a retried upload can wait in the queue while
    // its record still carries an old outcome.
    return row.queued ? TransferQueueStatus::waiting : transferBase(row.transfer).status;
}

QString transferStatusText(const TransferRow& row)
{
    const Transfer& transfer = transferBase(row.transfer);
    switch (rowStatus(row)) {
    case TransferQueueStatus::completed: return translate(QStringLiteral("Completed"));
    case TransferQueueStatus::error:
        // The message of the recorded error is shown as it is; the translated general word stands
        // in when none was recorded.
        return transfer.backendError ? transfer.backendError->message : translate(QStringLiteral("Error"));
    case TransferQueueStatus::stopped: return translate(QStringLiteral("Stopped"));
    case TransferQueueStatus::waiting: return translate(QStringLiteral("Waiting"));
    case TransferQueueStatus::inProgress:
        // Zero bytes left while still in progress means that the data is through but the transfer
        // has not been reported as completed, so a text without a number is shown.
        if (transfer.progress.bytesLeft != 0)
            return translate(QStringLiteral(":bytes left"),
                             {{QStringLiteral("bytes"), formatByteSize(transfer.progress.bytesLeft)}});
        return translate(QStringLiteral("Processing..."));
    }
    return {};
}

double transferProgressValue(const TransferRow& row)
{
    // A queued row shows an empty ring whatever progress its transfer carries, in line with
    // rowStatus.
    if (row.queued)
        return 0.0;
    const Transfer& transfer = transferBase(row.transfer);
    if (transfer.status == TransferQueueStatus::completed)
        return 1.0;
    // The percentage runs to 100 and the ring to 1.0, so 45 becomes 0.45.
    return transfer.progress.percentage / 100.0;
}

TransferListModel::TransferListModel(TransferManager& manager, UploadRunnerStart runnerStart, QObject* parent)
    : QAbstractListModel(parent), manager_(manager), runnerStart_(std::move(runnerStart))
{
    // Connected before the first rebuild, and the direct call then fills the model without waiting
    // for a notification.
    connect(&manager_, &TransferManager::changed, this, &TransferListModel::rebuild);
    rebuild();
}

void TransferListModel::setTab(int tab)
{
    // The number arrives from QML as a plain int, so it is checked against the first and last tab
    // before the cast to the enum.
    if (tab < static_cast<int>(TransfersTab::waiting) || tab > static_cast<int>(TransfersTab::failed)) {
        instanceLogger().warning(QStringLiteral("No transfers tab ") + QString::number(tab));
        return;
    }
    if (tab == this->tab())
        return;
    tab_ = static_cast<TransfersTab>(tab);
    // Rows are replaced before tabChanged is sent, so a listener that reads the model then finds
    // the rows of the new tab.
    rebuild();
    Q_EMIT tabChanged();
}

void TransferListModel::rebuild()
{
    QList<TransferRow> rows = transfersOfTab(manager_, tab_);
    // A progress tick usually keeps the layout, and dataChanged lets the view keep its delegates
    // and scroll position, which a reset would discard.
    if (sameLayout(rows, rows_)) {
        rows_ = std::move(rows);
        // An empty list has no valid first and last index to report.
        if (!rows_.isEmpty())
            Q_EMIT dataChanged(index(0), index(count() - 1));
        return;
    }
    // Taken before the swap, so countChanged goes out just when the number differs, after the
    // reset has ended and count is already the new one.
    const int before = count();
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
}

int TransferListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: Qt asks for the children of a row with a valid parent, and there are none.
    return parent.isValid() ? 0 : count();
}

QVariant TransferListModel::data(const QModelIndex& index, int role) const
{
    // An invalid index has row -1, which rowAt turns into null, so it gives an empty value.
    const TransferRow* row = rowAt(index.row());
    if (!row)
        return {};
    switch (role) {
    case KeyRole: return row->key;
    case NameRole: return transferName(row->transfer);
    case SectionRole: return transferSectionTitle(transferType(row->transfer));
    case StatusRole: return transferQueueStatusName(rowStatus(*row));
    case StatusTextRole: return transferStatusText(*row);
    case ProgressRole: return transferProgressValue(*row);
    case CanRetryRole: return canRetry(*row);
    case CanCancelRole: return canCancel(*row);
    default: return {};
    }
}

QHash<int, QByteArray> TransferListModel::roleNames() const
{
    return {{KeyRole, "key"},
            {NameRole, "name"},
            {SectionRole, "section"},
            {StatusRole, "status"},
            {StatusTextRole, "statusText"},
            {ProgressRole, "progress"},
            {CanRetryRole, "canRetry"},
            {CanCancelRole, "canCancel"}};
}

const TransferRow* TransferListModel::rowAt(int row) const
{
    // The pointer goes into rows_ and is valid until the next rebuild, which is why the actions
    // copy what they need before calling out.
    return row >= 0 && row < count() ? &rows_[row] : nullptr;
}

void TransferListModel::retry(int row)
{
    if (const TransferRow* found = rowAt(row); found && canRetry(*found))
        retryTransfer(manager_, QString(found->key), runnerStart_); // a copy: the retry rebuilds the rows
}

void TransferListModel::cancel(int row)
{
    // The condition is checked again here, since the row may have changed after the view last read
    // its canCancel role.
    if (const TransferRow* found = rowAt(row); found && canCancel(*found))
        manager_.cancelTransfer(QString(found->key));
}

void TransferListModel::remove(int row)
{
    // A copy: the delete notifies, and the rebuild replaces the rows.
    if (const TransferRow* found = rowAt(row))
        deleteTransfer(manager_, TransferRow(*found));
}

void TransferListModel::deleteAll()
{
    // Works on the tab and not on rows_, so the transfers are looked up in the manager at the time
    // of the call.
    deleteTabTransfers(manager_, tab_);
}

void TransferListModel::retryAll()
{
    retryAllTransfers(manager_, runnerStart_);
}

void TransferListModel::cancelAll()
{
    cancelAllTransfers(manager_);
}

} // namespace tessary
