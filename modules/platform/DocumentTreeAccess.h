#pragma once

#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <optional>
#include <stdexcept>

namespace tessary {

// A folder tree of the shared storage the user granted the app (Android's storage access
// framework): its address and the folder path it names ("Pictures/Holidays").
struct DocumentTree {
    QString uri;
    QString folderPath;
};

// What a local entry is; anything but a file or a folder is skipped by uploads.
enum class LocalEntryKind { file, folder, other };

// One document of a tree copied into the app's own folder: where the copy is, what it is, and
// the type's name for anything that is neither a file nor a folder.
struct LocalDocumentCopy {
    QString path;
    LocalEntryKind kind = LocalEntryKind::file;
    QString type;
};

// The platform refused to copy this one document; the others may still be copied.
class DocumentCopyRefusedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The storage access framework of Android 10 and later: document trees, their listing and the
// content-URI copy service.
class DocumentTreeAccess {
public:
    virtual ~DocumentTreeAccess() = default;
    // The tree at that path of the primary storage ("~" is its default tree) when the app holds a
    // persisted grant for it; none otherwise.
    virtual QCoro::Task<std::optional<DocumentTree>> persistedTree(QString treePath) = 0;
    // Opens the system's folder chooser at the primary storage, asking for write access too; none
    // when the user cancelled.
    virtual QCoro::Task<std::optional<DocumentTree>> chooseTree() = 0;
    // The addresses of the documents below the tree, of any type; none when the platform gives no
    // list.
    virtual QCoro::Task<std::optional<QStringList>> listDocuments(DocumentTree tree) = 0;
    // Copies the document into copyFolder, at its place below the tree. Throws
    // DocumentCopyRefusedError when the platform refuses this document; any other failure (an
    // unsupported address, a failed write) ends the import.
    virtual QCoro::Task<LocalDocumentCopy> copyDocument(QString uri, QString copyFolder) = 0;
};

// The channel the native host answers document-tree calls on.
inline const QString documentTreeChannelName = QStringLiteral("tessary/documentTrees");

// The native host's storage access framework, through its method channel: "persistedTree"
// {"path"}, "chooseTree" {"writeAccess": true} and their answer {"uri", "folderPath"} or nothing;
// "listDocuments" {"uri"} answered by a list of addresses or nothing; "copyDocument" {"uri",
// "destination"} answered by {"path", "kind" ("file", "folder" or another type's name)}, or by
// {"refused": message} when the platform refused that document. Throws MethodChannelError where no
// host answers (this build's desktop has none and never imports this way).
class HostDocumentTreeAccess final : public DocumentTreeAccess {
public:
    QCoro::Task<std::optional<DocumentTree>> persistedTree(QString treePath) override;
    QCoro::Task<std::optional<DocumentTree>> chooseTree() override;
    QCoro::Task<std::optional<QStringList>> listDocuments(DocumentTree tree) override;
    QCoro::Task<LocalDocumentCopy> copyDocument(QString uri, QString copyFolder) override;
};

} // namespace tessary
