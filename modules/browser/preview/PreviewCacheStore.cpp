/*
 * Keeps index rows and cached files in step: a row names its file, and dropping the row removes
 * the file with it. New content goes through record, which expects the file to be in place; store
 * writes it and then calls record. The touched time drives eviction: lookup, record and renew set
 * it to now, and applyLimits, run at construction and after each record, drops what is too old or
 * beyond the count. Freshness is separate, since lookup also returns stale entries and leaves
 * validUntilMs to its caller.
 */
#include "browser/preview/PreviewCacheStore.h"

#include "platform/Clock.h"
#include "platform/Hashes.h"
#include "platform/PrivateFiles.h"
#include "transfers/DownloadTempFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tessary {

namespace {

// valid_until and touched hold milliseconds as Clock::nowMs counts them. The index on touched
// serves both the age test and the ordering in applyLimits.
const char* const schema =
    "create table entries ("
    " key text primary key,"
    " file text not null,"
    " etag text,"
    " valid_until integer not null,"
    " touched integer not null);"
    "create index entries_touched on entries(touched);"
    "pragma user_version = 1;";

// Only a short run of letters and digits becomes part of a file name.
QString safeExtension(const QString& extension)
{
    if (extension.isEmpty() || extension.size() > 8)
        return {};
    // One bad character rejects the whole extension instead of being cut out: "JPG" becomes "jpg",
    // while "tar.gz" gives none. The test against 128 is needed because isLetterOrNumber also
    // accepts letters outside ASCII.
    for (QChar c : extension)
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return {};
    return extension.toLower();
}

QString fileNameFor(const QString& key, const QString& extension)
{
    const QString digest = sha256Hex(key.toUtf8());
    const QString safe = safeExtension(extension);
    return safe.isEmpty() ? digest : digest + QLatin1Char('.') + safe;
}

QString preparedFolder(const QString& folder)
{
    // The cache is disposable: a link found in its place is replaced, never followed.
    ensurePrivateDirectory(folder, FolderLink::replace);
    ensurePrivateDirectory(folder + QStringLiteral("/files"), FolderLink::replace);
    return folder;
}

} // namespace

// preparedFolder runs in the first member initialiser, so both folders exist before database_, the
// last member, opens its file in them.
PreviewCacheStore::PreviewCacheStore(QString folder, PreviewCacheLimits limits)
    : folder_(preparedFolder(folder)), filesFolder_(folder_ + QStringLiteral("/files")), limits_(limits),
      database_(folder_ + QStringLiteral("/index.sqlite"), QStringLiteral("preview cache index"), schema)
{
    applyLimits();
}

QString PreviewCacheStore::filePathFor(const QString& key, const QString& extension) const
{
    return filesFolder_ + QLatin1Char('/') + fileNameFor(key, extension);
}

std::optional<PreviewCacheStore::Entry> PreviewCacheStore::lookup(const QString& key)
{
    SqliteStatement select = database_.prepare(QStringLiteral("select file, etag, valid_until, touched from entries where key = ?"));
    select.bind(key);
    if (!select.step())
        return std::nullopt;
    const QString fileName = select.text(0).value_or(QString());
    Entry entry{key, filesFolder_ + QLatin1Char('/') + fileName, select.text(1), select.number(2).value_or(0)};
    // With the default limit a row untouched for more than 30 days is a miss even if applyLimits
    // has not reached it yet; one at exactly 30 days still counts.
    const bool unusedTooLong = select.number(3).value_or(0) < Clock::nowMs() - limits_.unusedForMs;
    if (unusedTooLong || !QFileInfo(entry.path).isFile()) {
        removeRow(key, fileName);
        return std::nullopt;
    }
    SqliteStatement touch = database_.prepare(QStringLiteral("update entries set touched = ? where key = ?"));
    touch.bind(Clock::nowMs()).bind(key).step();
    return entry;
}

void PreviewCacheStore::record(const QString& key, const QString& extension, std::optional<QString> eTag,
                               qint64 validUntilMs)
{
    const QString fileName = fileNameFor(key, extension);
    SqliteStatement old = database_.prepare(QStringLiteral("select file from entries where key = ?"));
    old.bind(key);
    // A key stored before under another extension leaves no orphan file behind.
    if (old.step() && old.text(0) != fileName)
        QFile::remove(filesFolder_ + QLatin1Char('/') + old.text(0).value_or(QString()));
    SqliteStatement upsert = database_.prepare(QStringLiteral(
        "insert into entries (key, file, etag, valid_until, touched) values (?, ?, ?, ?, ?) "
        "on conflict(key) do update set file = excluded.file, etag = excluded.etag, "
        "valid_until = excluded.valid_until, touched = excluded.touched"));
    upsert.bind(key).bind(fileName).bind(eTag).bind(validUntilMs).bind(Clock::nowMs()).step();
    applyLimits();
}

// Leaves the file and its entity tag as they are, and changes nothing for a key without a row.
void PreviewCacheStore::renew(const QString& key, qint64 validUntilMs)
{
    SqliteStatement update = database_.prepare(QStringLiteral("update entries set valid_until = ?, touched = ? where key = ?"));
    update.bind(validUntilMs).bind(Clock::nowMs()).bind(key).step();
}

void PreviewCacheStore::store(const QString& key, const QByteArray& bytes, const QString& extension, qint64 validForMs)
{
    DownloadTempFile file(filePathFor(key, extension), DownloadedFileAccess::ownerOnly);
    file.write(bytes);
    // Committed before record, so the index names the file only once it is in place.
    file.commit();
    record(key, extension, std::nullopt, Clock::nowMs() + validForMs);
}

void PreviewCacheStore::clear()
{
    database_.exec("delete from entries");
    QDir files(filesFolder_);
    // Goes by the folder's content and not by the rows, so files that no row names are removed
    // too, hidden ones included.
    for (const QString& name : files.entryList(QDir::Files | QDir::Hidden | QDir::System))
        files.remove(name);
}

int PreviewCacheStore::entryCount() const
{
    SqliteStatement count = database_.prepare(QStringLiteral("select count(*) from entries"));
    count.step();
    return int(count.number(0).value_or(0));
}

void PreviewCacheStore::applyLimits()
{
    // Rows unused for too long, then the least recently used beyond the count.
    SqliteStatement expired = database_.prepare(QStringLiteral(
        "select key, file from entries where touched < ? "
        "union select key, file from (select key, file from entries order by touched desc, rowid desc limit -1 offset ?)"));
    // The offset skips the maxEntries most recently touched rows: with 200 allowed and 203
    // present, the three oldest are doomed. SQLite takes an offset only after a limit, and -1
    // means no limit. Rows touched in the same millisecond rank by rowid, and the union lists a
    // row caught by both tests once.
    expired.bind(Clock::nowMs() - limits_.unusedForMs).bind(qint64(limits_.maxEntries));
    // Collected first, so that no row is deleted while the select on the same table is still
    // stepping.
    QList<QPair<QString, QString>> doomed;
    while (expired.step())
        doomed.append({expired.text(0).value_or(QString()), expired.text(1).value_or(QString())});
    for (const auto& [key, fileName] : doomed)
        removeRow(key, fileName);
}

void PreviewCacheStore::removeRow(const QString& key, const QString& fileName)
{
    SqliteStatement remove = database_.prepare(QStringLiteral("delete from entries where key = ?"));
    remove.bind(key).step();
    QFile::remove(filesFolder_ + QLatin1Char('/') + fileName);
}

} // namespace tessary
