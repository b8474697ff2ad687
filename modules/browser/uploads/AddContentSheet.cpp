/*
 * Builds the add-content menu, filters its rows by platform and runs the row the user picks.
 * showAddContentSheet creates the QML sheet together with its AddContentSheetState, and the sheet
 * reads rows() and calls choose() with a row's name. choose() starts the row's coroutine and lets
 * it go: creation rows close the sheet and then call the injected createEntry, upload rows hand
 * the closer to ContentUploads. Failures go through runReporting, after which the sheet is asked
 * to close in any case.
 */
#include "browser/uploads/AddContentSheet.h"

#include "browser/editing/EntrySheet.h"
#include "browser/listing/ReportedRun.h"
#include "core/AppGlobals.h"
#include "core/Translate.h"
#include "platform/Platform.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>
#include <memory>
#include <stdexcept>

namespace tessary {

namespace {

// The order here is the order on screen, since addContentRows filters without sorting. A new
// enumerator shows up only once it is added here as well as in the switches below.
constexpr AddContentRow allRows[] = {AddContentRow::createFile,  AddContentRow::newFolder,   AddContentRow::uploadImage,
                                     AddContentRow::uploadVideo, AddContentRow::uploadFiles, AddContentRow::uploadFolder,
                                     AddContentRow::takePhoto,   AddContentRow::recordVideo};

// The switches over the rows have no default label, so a compiler that warns about unhandled
// enumerators can point at each place a new row needs.
bool offered(AddContentRow row)
{
    switch (row) {
    case AddContentRow::createFile:
    case AddContentRow::newFolder:
    case AddContentRow::uploadFiles: return true;
    case AddContentRow::uploadImage:
    case AddContentRow::uploadVideo: return Platform::picksFromPhotoLibrary();
    case AddContentRow::uploadFolder: return Platform::supportsLocalFiles();
    case AddContentRow::takePhoto:
    case AddContentRow::recordVideo: return Platform::hasCamera();
    }
    return false;
}

const QString fileKind = QStringLiteral("file");
const QString folderKind = QStringLiteral("folder");

// The sheet is asked to close before the dialog opens. That may destroy the sheet's state while
// the dialog is up, so context and kind are the coroutine's own copies.
QCoro::Task<> createClosing(EntryCreation createEntry, EntryActionContext context, QString kind, SheetCloser close)
{
    close();
    co_await createEntry(context, kind);
}

// The row's work; every path closes the sheet (the uploads at the moment their Part of the work
// says).
QCoro::Task<> rowRun(AddContentRow row, ContentUploads& uploads, EntryActionContext context, EntryCreation createEntry,
                     SheetCloser close)
{
    // This is a plain function that returns the chosen coroutine's task. It therefore has no frame
    // of its own, and the arguments must be moved or copied into the callee.
    switch (row) {
    case AddContentRow::createFile: return createClosing(std::move(createEntry), std::move(context), fileKind, close);
    case AddContentRow::newFolder: return createClosing(std::move(createEntry), std::move(context), folderKind, close);
    case AddContentRow::uploadImage:
        return uploads.pickAndUploadMedia(PickedMediaKind::image, MediaPickSource::gallery, close);
    case AddContentRow::uploadVideo:
        return uploads.pickAndUploadMedia(PickedMediaKind::video, MediaPickSource::gallery, close);
    case AddContentRow::uploadFiles: return uploads.uploadPickedFiles(close);
    case AddContentRow::uploadFolder: return uploads.uploadPickedFolder(close);
    case AddContentRow::takePhoto: return uploads.pickAndUploadMedia(PickedMediaKind::image, MediaPickSource::camera, close);
    case AddContentRow::recordVideo:
        return uploads.pickAndUploadMedia(PickedMediaKind::video, MediaPickSource::camera, close);
    }
    // Reached only by a value outside the enumeration.
    throw std::logic_error("Unknown add-content row");
}

// A run that failed before its picker returned closes the sheet too.
QCoro::Task<> runThenClose(QCoro::Task<> run, QString what, SheetCloser close)
{
    // close runs a second time after a row that has already closed the sheet, so a closer has to
    // bear repeated calls.
    co_await runReporting(std::move(run), std::move(what));
    close();
}

} // namespace

QList<AddContentRow> addContentRows()
{
    QList<AddContentRow> rows;
    for (const AddContentRow row : allRows)
        if (offered(row))
            rows.append(row);
    return rows;
}

// The names are the keys by which choose() finds a row again, so they must stay distinct and equal
// to what the sheet sends back.
QString addContentRowName(AddContentRow row)
{
    switch (row) {
    case AddContentRow::createFile: return QStringLiteral("createFile");
    case AddContentRow::newFolder: return QStringLiteral("newFolder");
    case AddContentRow::uploadImage: return QStringLiteral("uploadImage");
    case AddContentRow::uploadVideo: return QStringLiteral("uploadVideo");
    case AddContentRow::uploadFiles: return QStringLiteral("uploadFiles");
    case AddContentRow::uploadFolder: return QStringLiteral("uploadFolder");
    case AddContentRow::takePhoto: return QStringLiteral("takePhoto");
    case AddContentRow::recordVideo: return QStringLiteral("recordVideo");
    }
    return {};
}

QString addContentRowIcon(AddContentRow row)
{
    switch (row) {
    case AddContentRow::createFile: return QStringLiteral("note_add");
    case AddContentRow::newFolder: return QStringLiteral("create_new_folder");
    case AddContentRow::uploadImage: return QStringLiteral("image");
    case AddContentRow::uploadVideo: return QStringLiteral("video_library");
    case AddContentRow::uploadFiles: return QStringLiteral("upload_file");
    case AddContentRow::uploadFolder: return QStringLiteral("drive_folder_upload");
    case AddContentRow::takePhoto: return QStringLiteral("photo_camera");
    case AddContentRow::recordVideo: return QStringLiteral("videocam");
    }
    return {};
}

// Kept untranslated: rows() translates the label for display, while choose() passes it on as it is
// to name the run in a failure report.
QString addContentRowLabel(AddContentRow row)
{
    switch (row) {
    case AddContentRow::createFile: return QStringLiteral("Create file");
    case AddContentRow::newFolder: return QStringLiteral("New folder");
    case AddContentRow::uploadImage: return QStringLiteral("Upload image");
    case AddContentRow::uploadVideo: return QStringLiteral("Upload video");
    case AddContentRow::uploadFiles: return QStringLiteral("Upload files");
    case AddContentRow::uploadFolder: return QStringLiteral("Upload folder");
    case AddContentRow::takePhoto: return QStringLiteral("Take photo");
    case AddContentRow::recordVideo: return QStringLiteral("Record video");
    }
    return {};
}

// uploads is held by reference and is used by runs that may outlast this object, so it must
// outlive both the state and its runs.
AddContentSheetState::AddContentSheetState(ContentUploads& uploads, EntryActionContext context,
                                           EntryCreation createEntry, QObject* parent)
    : QObject(parent), uploads_(uploads), context_(std::move(context)), createEntry_(std::move(createEntry))
{
}

QVariantList AddContentSheetState::rows() const
{
    QVariantList rows;
    // "action" is the enumerator's number and shifts when the enumeration is reordered; "name"
    // does not.
    for (const AddContentRow row : addContentRows())
        rows.append(QVariantMap{{QStringLiteral("action"), int(row)},
                                {QStringLiteral("name"), addContentRowName(row)},
                                {QStringLiteral("icon"), addContentRowIcon(row)},
                                {QStringLiteral("label"), translate(addContentRowLabel(row))}});
    return rows;
}

void AddContentSheetState::choose(const QString& name)
{
    // The search covers only the offered rows, so the name of a row this platform lacks is ignored
    // like an unknown one.
    const QList<AddContentRow> rows = addContentRows();
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](AddContentRow candidate) { return addContentRowName(candidate) == name; });
    if (running_ || row == rows.end())
        return;
    // Nothing here sets it back, so one state runs at most one row; showing the menu again creates
    // a new state.
    running_ = true;
    // The run outlives the sheet, which the user may dismiss while a picker is open.
    const QPointer<AddContentSheetState> self(this);
    const SheetCloser close = [self] {
        if (self)
            Q_EMIT self->closeRequested();
    };
    // rowRun receives copies of the context and of createEntry, and the task is dropped without
    // being awaited, so the run needs nothing of this object but the guarded pointer inside close.
    runThenClose(rowRun(*row, uploads_, context_, createEntry_, close), addContentRowLabel(*row), close);
}

void showAddContentSheet(ContentUploads& uploads, EntryActionContext context, EntryCreation createEntry)
{
    // The root navigator's item gives access to both the QML engine and the window; without either
    // of them there is nothing to build the sheet with.
    auto* anchor = qobject_cast<QQuickItem*>(rootNavigatorKey().current());
    QQmlEngine* engine = anchor ? qmlEngine(anchor) : nullptr;
    if (!engine || !anchor->window())
        throw std::logic_error("No window to show the add-content menu on");
    QQuickItem* parent = anchor->window()->contentItem();

    // Held by a smart pointer until the sheet exists, so that the throw below frees it.
    auto state = std::make_unique<AddContentSheetState>(uploads, std::move(context), std::move(createEntry));
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/browser/AddContentSheet.qml")));
    // Both are given at creation, so the sheet's bindings find its parent and state from their
    // first evaluation.
    const QVariantMap properties{{QStringLiteral("parent"), QVariant::fromValue<QObject*>(parent)},
                                 {QStringLiteral("sheetState"), QVariant::fromValue<QObject*>(state.get())}};
    std::unique_ptr<QObject> created(component.createWithInitialProperties(properties));
    if (!created)
        throw std::logic_error(("The add-content menu cannot be built: " + component.errorString()).toStdString());
    // Owned by the window's content, and gone (with its state) once it has closed.
    created->setParent(parent);
    QObject* sheet = created.release();
    // As a child of the sheet, the state is deleted along with it.
    state.release()->setParent(sheet);
    // The string form is needed because closed() belongs to a type known here only as QObject.
    // Connecting before open means no close can be missed.
    QObject::connect(sheet, SIGNAL(closed()), sheet, SLOT(deleteLater()));
    QMetaObject::invokeMethod(sheet, "open");
}

// Adapts showEntrySheet to EntryCreation by awaiting it and dropping its result. The lambda
// captures nothing, so its coroutine does not depend on the lambda object staying alive.
EntryCreation appEntryCreation()
{
    return [](EntryActionContext context, QString kind) -> QCoro::Task<> {
        co_await showEntrySheet(std::move(context), std::move(kind));
    };
}

} // namespace tessary
