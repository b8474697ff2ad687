#include "browser/uploads/FilePicker.h"

#include "core/AppGlobals.h"
#include "platform/Platform.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <memory>
#include <stdexcept>

namespace tessary {

namespace {

// The dialog's answer, given once: the picked addresses, none when cancelled or gone.
class PickerReply : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void pick(const QList<QUrl>& urls) { finish(urls); }
    Q_INVOKABLE void cancel() { finish({}); }

Q_SIGNALS:
    void answered(const QList<QUrl>& urls);

private:
    void finish(const QList<QUrl>& urls)
    {
        if (done_)
            return;
        done_ = true;
        Q_EMIT answered(urls);
    }

    bool done_ = false;
};

QCoro::Task<QList<QUrl>> runPickerDialog(QUrl source)
{
    auto* anchor = qobject_cast<QQuickItem*>(rootNavigatorKey().current());
    QQmlEngine* engine = anchor ? qmlEngine(anchor) : nullptr;
    QQuickWindow* window = anchor ? anchor->window() : nullptr;
    if (!engine || !window)
        throw FilePickerError("The file picker cannot open: the app has no window to show it on");

    // Placed in the window and given it as parent window before it completes: where the desktop
    // offers no dialog of its own, Qt Quick builds its own dialog then, and only in a known window.
    QQmlComponent component(engine, source);
    PickerReply reply;
    std::unique_ptr<QObject> created(component.beginCreate(engine->rootContext()));
    if (!created)
        throw FilePickerError("The file picker cannot open: " + component.errorString().toStdString());
    created->setParent(window->contentItem());
    component.setInitialProperties(created.get(), {{QStringLiteral("reply"), QVariant::fromValue<QObject*>(&reply)},
                                                   {QStringLiteral("parentWindow"), QVariant::fromValue<QWindow*>(window)}});
    component.completeCreate();
    QPointer<QObject> dialog(created.release());
    QObject::connect(dialog, &QObject::destroyed, &reply, &PickerReply::cancel);
    QMetaObject::invokeMethod(dialog, "open");
    // Qt reports a dialog it could not show only by leaving it hidden; nothing would answer.
    if (!dialog->property("visible").toBool()) {
        dialog->deleteLater();
        throw FilePickerError("The file picker did not open on this desktop");
    }
    const QList<QUrl> urls = co_await qCoro(&reply, &PickerReply::answered);
    if (dialog)
        dialog->deleteLater();
    co_return urls;
}

// A picked file of the web: its contents only, read when its upload starts.
DroppedWebFile streamOf(const QString& path)
{
    DroppedWebFile file;
    file.name = QFileInfo(path).fileName();
    file.mimeType = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    file.length = [path]() -> QCoro::Task<qint64> { co_return QFileInfo(path).size(); };
    file.open = [path]() -> std::unique_ptr<QIODevice> {
        auto device = std::make_unique<QFile>(path);
        if (!device->open(QIODevice::ReadOnly))
            throw std::runtime_error(("Cannot read " + path + ": " + device->errorString()).toStdString());
        return device;
    };
    return file;
}

const QUrl filesDialog(QStringLiteral("qrc:/qml/browser/pickers/PickFilesDialog.qml"));
const QUrl folderDialog(QStringLiteral("qrc:/qml/browser/pickers/PickFolderDialog.qml"));

} // namespace

QCoro::Task<PickedFiles> DialogFilePicker::pickFiles()
{
    const QList<QUrl> urls = co_await runPickerDialog(filesDialog);
    PickedFiles picked;
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        if (Platform::supportsLocalFiles())
            picked.paths.append(path);
        else
            picked.streams.append(streamOf(path));
    }
    co_return picked;
}

QCoro::Task<std::optional<QString>> DialogFilePicker::pickDirectory()
{
    const QList<QUrl> urls = co_await runPickerDialog(folderDialog);
    if (urls.isEmpty())
        co_return std::nullopt;
    co_return urls.first().toLocalFile();
}

} // namespace tessary

#include "FilePicker.moc"
