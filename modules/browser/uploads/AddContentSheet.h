#pragma once

#include "browser/uploads/ContentUploads.h"
#include "browser/listing/EntryActionContext.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QCoro/QCoroTask>
#include <functional>

namespace tessary {

// The rows of the add-content menu, in their order.
enum class AddContentRow { createFile, newFolder, uploadImage, uploadVideo, uploadFiles, uploadFolder, takePhoto, recordVideo };

// The rows this platform offers: creating a file or a folder and uploading files everywhere;
// images and videos from the photo library where it stands apart from the files; a whole folder
// wherever files are reached by path; photos and videos from the camera where there is one.
QList<AddContentRow> addContentRows();
// The row's name ("createFile", "uploadFolder"...), its glyph and its label before translation.
QString addContentRowName(AddContentRow row);
QString addContentRowIcon(AddContentRow row);
QString addContentRowLabel(AddContentRow row);

// Opens the create dialog of that kind ("file" or "folder") for the screen's context; its result
// is not used here.
using EntryCreation = std::function<QCoro::Task<>(EntryActionContext context, QString kind)>;

// The state behind AddContentSheet: its rows and the action of each. Every row closes the sheet
// (closeRequested), some only once their picker has returned; a row's run outlives the sheet and
// shows its failure as an error toast. While one row runs, taps on others do nothing.
class AddContentSheetState : public QObject {
    Q_OBJECT
    // Each row: name, icon (a Material Icons glyph), label (translated).
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)
public:
    AddContentSheetState(ContentUploads& uploads, EntryActionContext context, EntryCreation createEntry,
                         QObject* parent = nullptr);

    QVariantList rows() const;
    // Runs the row of that name; an unknown name does nothing.
    Q_INVOKABLE void choose(const QString& name);

Q_SIGNALS:
    void closeRequested();

private:
    ContentUploads& uploads_;
    EntryActionContext context_;
    EntryCreation createEntry_;
    bool running_ = false;
};

// Opens the add-content menu (AddContentSheet.qml, a modal bottom sheet) on the root navigator's
// window for the folder the context shows. Throws std::logic_error without a window, or when the
// sheet cannot be built.
void showAddContentSheet(ContentUploads& uploads, EntryActionContext context, EntryCreation createEntry);
// The app's create dialog (showEntrySheet); the created entry is not used here.
EntryCreation appEntryCreation();

} // namespace tessary
