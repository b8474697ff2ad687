#pragma once

#include "platform/SqliteDatabase.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace tessary {

// The limits of one preview cache.
struct PreviewCacheLimits {
    // An entry not used for this long is dropped.
    qint64 unusedForMs = qint64(30) * 24 * 60 * 60 * 1000;
    int maxEntries = 200;
};

// One preview cache on disk: a private folder holding the index database "index.sqlite" and the
// folder "files" of cached files (0600). A file is named after the hex SHA-256 of its cache key,
// since keys hold "/" and may come from a received share; a file that went missing counts as a
// miss and its row goes. Times come from platform/Clock. Used on the UI thread.
class PreviewCacheStore {
public:
    struct Entry {
        QString key;
        QString path;                 // the cached file
        std::optional<QString> eTag;  // of the reply the file came from
        qint64 validUntilMs = 0;      // fresh until then; afterwards asked again with if-none-match
    };

    // Makes the folder (private) and opens its index; throws AppDirectoryError or DatabaseError.
    explicit PreviewCacheStore(QString folder, PreviewCacheLimits limits = {});

    const QString& folder() const { return folder_; }
    // The entry for the key, marked used now; nullopt when missing (also when its file is gone).
    std::optional<Entry> lookup(const QString& key);
    // Where the file of the key lies (with the extension when given), used or not.
    QString filePathFor(const QString& key, const QString& extension = {}) const;
    // Records the file at filePathFor(key, extension) as the key's, then applies the limits.
    void record(const QString& key, const QString& extension, std::optional<QString> eTag, qint64 validUntilMs);
    // Marks the key's entry fresh until then (a 304 kept the file).
    void renew(const QString& key, qint64 validUntilMs);
    // Writes the bytes as the key's file and records it.
    void store(const QString& key, const QByteArray& bytes, const QString& extension, qint64 validForMs);
    // Removes every file and row.
    void clear();
    int entryCount() const;

private:
    void applyLimits();
    void removeRow(const QString& key, const QString& fileName);

    QString folder_;
    QString filesFolder_;
    PreviewCacheLimits limits_;
    SqliteDatabase database_;
};

} // namespace tessary
