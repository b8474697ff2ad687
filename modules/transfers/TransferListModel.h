#pragma once

#include "transfers/TransfersScreenActions.h"

#include <QAbstractListModel>

namespace tessary {

class TransferManager;

// What a row shows: its section title, its status text and the value of its progress ring.
QString transferSectionTitle(FileTransferType type);
QString transferStatusText(const TransferRow& row);
double transferProgressValue(const TransferRow& row);
// The status the row's own decisions use: a queued upload waits whatever the map holds.
TransferQueueStatus rowStatus(const TransferRow& row);

// The transfers of one tab of the transfers screen, rebuilt whenever the manager notifies, with
// the row actions and the app-bar actions of that tab. Made by TransfersScreens for the screen.
class TransferListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        NameRole,
        SectionRole,
        StatusRole, // the status's stored name ("inProgress")
        StatusTextRole,
        ProgressRole,
        CanRetryRole,
        CanCancelRole,
    };
    Q_ENUM(Role)

    // Retries start the upload runner with `runnerStart`.
    explicit TransferListModel(TransferManager& manager, UploadRunnerStart runnerStart = startUploadRunner,
                               QObject* parent = nullptr);

    int tab() const { return static_cast<int>(tab_); }
    void setTab(int tab);
    int count() const { return static_cast<int>(rows_.size()); }
    const QList<TransferRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Row actions; a row that no longer exists is ignored.
    Q_INVOKABLE void retry(int row);
    Q_INVOKABLE void cancel(int row);
    Q_INVOKABLE void remove(int row);
    // App-bar actions: Delete of this tab, Retry all, Cancel all.
    Q_INVOKABLE void deleteAll();
    Q_INVOKABLE void retryAll();
    Q_INVOKABLE void cancelAll();

Q_SIGNALS:
    void tabChanged();
    void countChanged();

private:
    void rebuild();
    const TransferRow* rowAt(int row) const;

    TransferManager& manager_;
    UploadRunnerStart runnerStart_;
    TransfersTab tab_ = TransfersTab::running;
    QList<TransferRow> rows_;
};

} // namespace tessary
