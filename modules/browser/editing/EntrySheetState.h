#pragma once

#include "transfers/RemoteEntry.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

class DriveState;

// The state behind the create and rename dialog (EntrySheet.qml): one name field whose only
// message is the storage's answer to the last submission, and a busy flag that covers one
// submission. The dialog closes when finished() fires, with result() as its result.
class EntrySheetState : public QObject {
    Q_OBJECT
    // "Create file", "Create folder", "Rename file" or "Rename folder", translated.
    Q_PROPERTY(QString title READ title CONSTANT)
    // The primary button: "Create" or "Rename", translated.
    Q_PROPERTY(QString actionLabel READ actionLabel CONSTANT)
    // The field's text when the dialog opens: the entry's name, empty when creating.
    Q_PROPERTY(QString initialName READ initialName CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The message shown under the name field, empty when there is none.
    Q_PROPERTY(QString nameError READ nameError NOTIFY changed)

public:
    // With an entry the dialog renames it and its kind is the entry's type; without one it
    // creates an entry of the kind ("file" or "folder").
    EntrySheetState(DriveState& driveState, QString kind, std::optional<RemoteEntry> entry,
                    QObject* parent = nullptr);

    QString title() const;
    QString actionLabel() const;
    QString initialName() const;
    bool busy() const { return busy_; }
    QString nameError() const { return serverErrors_.value(nameField); }
    // The created or renamed entry once a submission succeeded.
    const std::optional<RemoteEntry>& result() const { return result_; }

    // A tap on the primary button or the field's done key: submit with the field's text, started
    // without waiting; a failure that is not the storage's is logged and shown as an error toast.
    Q_INVOKABLE void submitName(const QString& text);
    // Clears the last message, shows the progress dialog while performAction runs and closes the
    // dialog with its entry. A storage error (SorviError) shows its message under the field and
    // keeps the dialog open with the typed name; any other error propagates. Either way the
    // progress dialog is hidden and busy cleared.
    QCoro::Task<> submit(QString fieldText);
    // Renames the entry, or creates a file or a folder of that name in the folder shown; another
    // kind throws std::invalid_argument "Invalid fileType: <kind>".
    QCoro::Task<RemoteEntry> performAction(QString name, QString kind);

Q_SIGNALS:
    void changed();
    // A submission succeeded: the dialog closes with result().
    void finished();

private:
    static inline const QString nameField = QStringLiteral("name");

    // The form's validation: the name field is valid while no message is stored for it.
    bool validate();
    QString actionWord() const;
    void setBusy(bool busy);

    DriveState& driveState_;
    QString kind_;
    std::optional<RemoteEntry> entry_;
    bool busy_ = false;
    QHash<QString, QString> serverErrors_;
    QHash<QString, QString> savedValues_;
    std::optional<RemoteEntry> result_;
};

} // namespace tessary
