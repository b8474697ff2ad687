#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace tessary {

// The folder keys a walk over object keys finds, each once, in the order first found. Buckets
// seldom hold a marker object for every folder, so a folder is also known as the parent of the
// keys inside it.
class FolderKeySet {
public:
    void add(const QString& folderKey);
    // Every folder that holds the key, nearest first, up to the bucket root (parentFolderKey, so
    // the walk up ends for any text).
    void addAncestors(const QString& key);

    const QStringList& keys() const { return keys_; }

private:
    QStringList keys_;
    QSet<QString> known_;
};

} // namespace tessary
