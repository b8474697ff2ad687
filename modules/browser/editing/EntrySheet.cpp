#include "browser/editing/EntrySheet.h"

#include "browser/listing/DriveState.h"
#include "browser/editing/EntrySheetState.h"
#include "core/QmlDialog.h"

#include <QQmlEngine>
#include <QUrl>
#include <QVariantMap>
#include <QCoro/QCoroSignal>
#include <memory>

namespace tessary {

namespace {

// The state is deleted through the event loop: its last signal (busy cleared) may be what
// resumes the wait below, and the dialog, deleted the same way just before, still reads it.
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};

QCoro::Task<std::optional<RemoteEntry>> openEntrySheet(DriveState& driveState, QString kind,
                                                       std::optional<RemoteEntry> entry)
{
    const std::unique_ptr<EntrySheetState, LaterDeleter> sheet(
        new EntrySheetState(driveState, std::move(kind), std::move(entry)));
    QQmlEngine::setObjectOwnership(sheet.get(), QQmlEngine::CppOwnership);
    QVariantMap properties;
    properties.insert(QStringLiteral("sheet"), QVariant::fromValue<QObject*>(sheet.get()));
    QmlDialogSession dialog(QUrl(QStringLiteral("qrc:/qml/browser/EntrySheet.qml")), properties);
    // "done" once a submission succeeded, "" when the dialog was dismissed.
    co_await dialog.nextChoice();
    dialog.close();
    // A submission still running owns the state until it has hidden its progress dialog.
    while (sheet->busy())
        co_await qCoro(sheet.get(), &EntrySheetState::changed);
    co_return sheet->result();
}

} // namespace

QCoro::Task<std::optional<RemoteEntry>> showEntrySheet(EntryActionContext context, RemoteEntry entry)
{
    const QString kind = entry.type;
    return openEntrySheet(context.parts.driveState, kind, std::move(entry));
}

QCoro::Task<std::optional<RemoteEntry>> showEntrySheet(EntryActionContext context, QString kind)
{
    return openEntrySheet(context.parts.driveState, std::move(kind), std::nullopt);
}

} // namespace tessary
