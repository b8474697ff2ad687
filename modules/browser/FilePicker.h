#pragma once

#include "browser/DriveState.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

// What the file picker hands back: local paths where the user's files are reached by path, the
// files' contents (name, length, a read stream) on the web. Both empty when nothing was picked.
struct PickedFiles {
    QStringList paths;
    QList<DroppedWebFile> streams;

    bool isEmpty() const { return paths.isEmpty() && streams.isEmpty(); }
};

// The platform's pickers of local files and folders for uploads.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    // Any file type, several files at once; contents are not read into memory.
    virtual QCoro::Task<PickedFiles> pickFiles() = 0;
    // A folder's path; none when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> pickDirectory() = 0;
};

// The pickers of QtQuick.Dialogs (the system's own where the platform has them), shown on the
// root navigator's window. A dialog whose window goes away counts as cancelled. Throws
// std::logic_error without a window.
class DialogFilePicker final : public FilePicker {
public:
    QCoro::Task<PickedFiles> pickFiles() override;
    QCoro::Task<std::optional<QString>> pickDirectory() override;
};

} // namespace tessary
