/*
 * Turns each document-tree request into one call on the host's method channel and its loosely
 * typed answer into the app's own types. Every method opens a channel, waits for the reply and
 * decodes it: trees go through treeFrom, copies through copyFrom, and lists are converted in
 * place. The calls share nothing but the constant method names, so they keep no state from one to
 * the next.
 */
#include "platform/DocumentTreeAccess.h"

#include "platform/MethodChannel.h"

#include <QVariantMap>

namespace tessary {

namespace {

// An answer without a usable "uri" is no tree: an invalid variant converts to an empty map and so
// ends as nullopt too. A missing "folderPath" still gives a tree, with an empty path.
std::optional<DocumentTree> treeFrom(const QVariant& answer)
{
    const QVariantMap map = answer.toMap();
    const QString uri = map.value(QStringLiteral("uri")).toString();
    if (uri.isEmpty())
        return std::nullopt;
    return DocumentTree{uri, map.value(QStringLiteral("folderPath")).toString()};
}

LocalDocumentCopy copyFrom(const QVariant& answer)
{
    const QVariantMap map = answer.toMap();
    // Tested before the other members and by presence alone, so a refusal with an empty message
    // still throws instead of passing for a copy without a path.
    if (map.contains(QStringLiteral("refused")))
        throw DocumentCopyRefusedError(map.value(QStringLiteral("refused")).toString().toStdString());
    LocalDocumentCopy copy;
    copy.path = map.value(QStringLiteral("path")).toString();
    copy.type = map.value(QStringLiteral("kind")).toString();
    // The type keeps the host's word whatever the kind becomes: "folder" gives folder, while
    // "link" or a missing "kind" gives other.
    if (copy.type == QLatin1String("file"))
        copy.kind = LocalEntryKind::file;
    else if (copy.type == QLatin1String("folder"))
        copy.kind = LocalEntryKind::folder;
    else
        copy.kind = LocalEntryKind::other;
    return copy;
}

// Argument maps are built outside the coroutines: g++ 12 cannot keep a string literal's array in
// a coroutine frame.
QVariantMap pathArgument(const QString& path) { return {{QStringLiteral("path"), path}}; }
QVariantMap writeAccessArgument() { return {{QStringLiteral("writeAccess"), true}}; }
QVariantMap uriArgument(const QString& uri) { return {{QStringLiteral("uri"), uri}}; }

QVariantMap copyArguments(const QString& uri, const QString& destination)
{
    return {{QStringLiteral("uri"), uri}, {QStringLiteral("destination"), destination}};
}

const QString persistedTreeMethod = QStringLiteral("persistedTree");
const QString chooseTreeMethod = QStringLiteral("chooseTree");
const QString listDocumentsMethod = QStringLiteral("listDocuments");
const QString copyDocumentMethod = QStringLiteral("copyDocument");

} // namespace

QCoro::Task<std::optional<DocumentTree>> HostDocumentTreeAccess::persistedTree(QString treePath)
{
    const MethodChannel channel(documentTreeChannelName);
    const QVariant answer = co_await channel.invokeMethod(persistedTreeMethod, pathArgument(treePath));
    co_return treeFrom(answer);
}

QCoro::Task<std::optional<DocumentTree>> HostDocumentTreeAccess::chooseTree()
{
    const MethodChannel channel(documentTreeChannelName);
    const QVariant answer = co_await channel.invokeMethod(chooseTreeMethod, writeAccessArgument());
    co_return treeFrom(answer);
}

QCoro::Task<std::optional<QStringList>> HostDocumentTreeAccess::listDocuments(DocumentTree tree)
{
    const MethodChannel channel(documentTreeChannelName);
    const QVariant answer = co_await channel.invokeMethod(listDocumentsMethod, uriArgument(tree.uri));
    // Checked before the conversion, since toStringList() turns no answer into an empty list and
    // the caller could not tell it from a tree without documents.
    if (!answer.isValid() || answer.isNull())
        co_return std::nullopt;
    co_return answer.toStringList();
}

QCoro::Task<LocalDocumentCopy> HostDocumentTreeAccess::copyDocument(QString uri, QString copyFolder)
{
    const MethodChannel channel(documentTreeChannelName);
    const QVariant answer = co_await channel.invokeMethod(copyDocumentMethod, copyArguments(uri, copyFolder));
    co_return copyFrom(answer);
}

} // namespace tessary
