/*
 * Keeps named boxes of key-value records, each in an SQLite file of its own. BoxStore opens a box
 * once, owns it and hands out references; Box checks the key, encodes or decodes the value with
 * BoxWriter and BoxReader, and runs SQL through Query on cached statements. init must name the
 * folder before the first openBox. Calls on an open box hold its mutex_, as the statements are
 * shared. BoxStore has a mutex_ of its own, which adapter lookups take while a box is locked, so
 * code holding the store's mutex must not lock a box.
 */
#include "platform/BoxStore.h"

#include "platform/PrivateFiles.h"
#include "platform/SqliteDatabase.h"

#include <QDir>
#include <QRegularExpression>
#include <limits>
#include <sqlite3.h>
#include <string>
#include <unordered_map>

namespace tessary {

namespace {

BoxError boxError(const QString& box, const QString& what)
{
    return BoxError(QStringLiteral("Box \"%1\": %2").arg(box, what).toStdString());
}

// An empty result means the key is not an integer. A ULongLong above 2^63 - 1 turns negative here,
// and checkedKey then refuses it.
std::optional<qint64> integerKey(const QVariant& key)
{
    switch (key.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return key.toLongLong();
    default:
        return std::nullopt;
    }
}

QString describeKey(const QVariant& key)
{
    if (key.typeId() == QMetaType::QString)
        return QLatin1Char('"') + key.toString() + QLatin1Char('"');
    return key.toString();
}

constexpr qint64 maxIntegerKey = std::numeric_limits<int>::max();

} // namespace

// The box's SQLite connection with its cached statements.
struct Box::Database {
    QString boxName;
    sqlite3* handle = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements;

    ~Database()
    {
        // The statements belong to the connection, so they are finalised before it is closed.
        // Closing accepts null, which covers a box whose file could not be opened.
        for (auto& entry : statements)
            sqlite3_finalize(entry.second);
        sqlite3_close_v2(handle);
    }

    [[noreturn]] void fail() const { throw boxError(boxName, QString::fromUtf8(sqlite3_errmsg(handle))); }

    void execute(const char* sql)
    {
        if (sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }

    sqlite3_stmt* statement(const char* sql)
    {
        // The reference points into the map, so preparing stores the statement there. After a
        // failed prepare the entry stays null and the next call tries again.
        sqlite3_stmt*& cached = statements[sql];
        if (!cached && sqlite3_prepare_v3(handle, sql, -1, SQLITE_PREPARE_PERSISTENT, &cached, nullptr) != SQLITE_OK)
            fail();
        return cached;
    }

    // Runs work in one write transaction: all of it lands, or (on any exception, or when the
    // process dies) none of it.
    template<typename Work>
    auto transaction(Work work)
    {
        // IMMEDIATE takes the write lock before work reads anything, so no other connection can
        // change the data between nextKey and the insert. BEGIN stands outside the try because a
        // failed BEGIN has nothing to roll back.
        execute("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                execute("COMMIT");
            } else {
                auto result = work();
                execute("COMMIT");
                return result;
            }
        } catch (...) {
            // The result is ignored: SQLite may already have rolled back by itself, and the first
            // error is the one to report.
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
};

namespace {

// One run of a cached statement: binds, steps, and resets at the end of the scope so a failed
// call leaves nothing bound behind.
class Query {
public:
    // Queries with the same SQL share one statement, so two of them must not be alive at once.
    Query(Box::Database& db, const char* sql) : db_(db), statement_(db.statement(sql)) {}
    ~Query()
    {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // The key was checked before: an integer or a string.
    Query& bindKey(int index, const QVariant& key)
    {
        if (const auto number = integerKey(key))
            return bindInt(index, *number);
        const QByteArray utf8 = key.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, as utf8 ends with this call.
        check(sqlite3_bind_text(statement_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Query& bindInt(int index, qint64 value)
    {
        check(sqlite3_bind_int64(statement_, index, value));
        return *this;
    }
    Query& bindBlob(int index, const QByteArray& data)
    {
        // A zero-length blob must still be a blob, not NULL.
        check(sqlite3_bind_blob(statement_, index, data.isEmpty() ? "" : data.constData(), int(data.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }

    // True while there is a row.
    bool step()
    {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW)
            return true;
        if (result != SQLITE_DONE)
            db_.fail();
        return false;
    }
    void run()
    {
        while (step()) {
        }
    }

    QVariant key(int column) const
    {
        if (sqlite3_column_type(statement_, column) == SQLITE_INTEGER)
            return QVariant(int(sqlite3_column_int64(statement_, column)));
        // The text is fetched before its byte count, because sqlite3_column_text may convert the
        // value and so change the length.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(statement_, column)));
    }
    qint64 integer(int column) const { return sqlite3_column_int64(statement_, column); }
    QByteArray blob(int column) const
    {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
        return QByteArray(data, sqlite3_column_bytes(statement_, column));
    }

private:
    void check(int result)
    {
        if (result != SQLITE_OK)
            db_.fail();
    }

    Box::Database& db_;
    sqlite3_stmt* statement_;
};

} // namespace

// Each box is one SQLite database in WAL mode:
//   entries(key, value): key is an INTEGER or a TEXT (the column has no declared type, so SQLite
//   keeps each key's own type and orders every integer before every text); value is the record
//   in the standard typed encoding.
//   meta(name, value): "nextKey", the next automatic integer key, kept so keys never repeat even
//   after the newest record was removed.
// Each call is one transaction, so a process killed mid-write leaves the previous state.
// synchronous=NORMAL keeps commits durable across a crash of the process; a power loss may lose
// the latest commits but never leaves a half-written one.
Box::Box(const BoxStore& store, QString name, const QString& filePath)
    : store_(store), name_(std::move(name)), db_(std::make_unique<Database>())
{
    db_->boxName = name_;
    try {
        db_->handle = openPrivateSqliteFile(filePath, SQLITE_OPEN_FULLMUTEX);
    } catch (const DatabaseError& error) {
        fail(QString::fromUtf8(error.what()));
    }
    db_->execute("PRAGMA journal_mode=WAL;"
                 "PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE IF NOT EXISTS entries(key PRIMARY KEY NOT NULL, value BLOB NOT NULL) WITHOUT ROWID;"
                 "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);");
    // Reading the tables once proves the file is a database we can use.
    Query(*db_, "SELECT count(*) FROM entries").run();
}

Box::~Box() = default;

void Box::fail(const QString& what) const
{
    throw boxError(name_, what);
}

// Gives the key in the one form the database calls use: an int from 0 to 2147483647 or a string.
// The integer 7 and the text "7" stay two different keys.
QVariant Box::checkedKey(const QVariant& key) const
{
    if (const auto number = integerKey(key)) {
        if (*number < 0 || *number > maxIntegerKey)
            fail(QStringLiteral("the integer key %1 is outside 0 to %2").arg(*number).arg(maxIntegerKey));
        return QVariant(int(*number));
    }
    if (key.typeId() == QMetaType::QString)
        return key;
    fail(QStringLiteral("a key must be an integer or a string, not %1")
             .arg(QString::fromLatin1(key.isValid() ? key.metaType().name() : "null")));
}

QVariant Box::decode(const QVariant& key, const QByteArray& data) const
{
    try {
        BoxReader reader(data, &store_);
        QVariant value = reader.readValue();
        // Left-over bytes mean that the record was not read the way it was written, for instance
        // by an adapter whose read and write differ, so the value is not returned.
        if (reader.availableBytes() != 0)
            throw BoxError(QStringLiteral("%1 bytes follow the value.").arg(reader.availableBytes()).toStdString());
        return value;
    } catch (const BoxError& error) {
        fail(QStringLiteral("the record at key %1 cannot be read: %2")
                 .arg(describeKey(key), QString::fromUtf8(error.what())));
    }
}

QByteArray Box::encode(const QVariant& key, const QVariant& value) const
{
    try {
        BoxWriter writer(&store_);
        writer.writeValue(value);
        return writer.data();
    } catch (const BoxError& error) {
        fail(QStringLiteral("the value for key %1 cannot be stored: %2")
                 .arg(describeKey(key), QString::fromUtf8(error.what())));
    }
}

// Takes the larger of the recorded key and the highest integer key plus one. After a put at 7 into
// an empty box and its removal, meta still says 8 while the entries give 0, so the next record
// gets 8. Call it inside the transaction that uses the key.
qint64 Box::nextKey() const
{
    Query stored(*db_, "SELECT value FROM meta WHERE name = 'nextKey'");
    const qint64 recorded = stored.step() ? stored.integer(0) : 0;
    // Boxes may also hold integer keys given to put.
    Query highest(*db_, "SELECT coalesce(max(key) + 1, 0) FROM entries WHERE typeof(key) = 'integer'");
    const qint64 fromKeys = highest.step() ? highest.integer(0) : 0;
    return std::max(recorded, fromKeys);
}

// Never lowers the counter: after key 7 recorded 8, a put at key 3 offers 4 and max keeps 8.
void Box::storeNextKey(qint64 next)
{
    Query(*db_, "INSERT INTO meta(name, value) VALUES('nextKey', ?1) "
                "ON CONFLICT(name) DO UPDATE SET value = max(value, excluded.value)")
        .bindInt(1, next)
        .run();
}

void Box::write(const QVariant& key, const QByteArray& data)
{
    Query(*db_, "INSERT INTO entries(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        .bindKey(1, key)
        .bindBlob(2, data)
        .run();
    if (const auto number = integerKey(key))
        storeNextKey(*number + 1);
}

// The result is empty when the key is absent; a stored null comes back as an optional holding an
// invalid QVariant.
std::optional<QVariant> Box::get(const QVariant& key) const
{
    const QVariant checked = checkedKey(key);
    std::lock_guard lock(mutex_);
    QByteArray data;
    {
        Query query(*db_, "SELECT value FROM entries WHERE key = ?1");
        query.bindKey(1, checked);
        if (!query.step())
            return std::nullopt;
        data = query.blob(0);
    }
    return decode(checked, data);
}

void Box::put(const QVariant& key, const QVariant& value)
{
    const QVariant checked = checkedKey(key);
    // Encoding comes before the lock, so a value that cannot be stored is refused without touching
    // the database.
    const QByteArray data = encode(checked, value);
    std::lock_guard lock(mutex_);
    db_->transaction([&] { write(checked, data); });
}

int Box::add(const QVariant& value)
{
    std::lock_guard lock(mutex_);
    return db_->transaction([&] {
        const qint64 key = nextKey();
        // After a record at 2147483647 the next key would be 2147483648, so add fails. An encoding
        // error below also rolls back, and no key is used up.
        if (key > maxIntegerKey)
            fail(QStringLiteral("no automatic integer key is left"));
        write(QVariant(int(key)), encode(QVariant(int(key)), value));
        return int(key);
    });
}

void Box::remove(const QVariant& key)
{
    const QVariant checked = checkedKey(key);
    std::lock_guard lock(mutex_);
    // Deleting an absent key does nothing. The counter in meta stays, so add does not hand out a
    // removed key again.
    Query(*db_, "DELETE FROM entries WHERE key = ?1").bindKey(1, checked).run();
}

// Positions follow the order of keys(): with keys 2, 9 and "a", index 2 removes "a".
void Box::removeAt(int index)
{
    std::lock_guard lock(mutex_);
    db_->transaction([&] {
        QVariant key;
        {
            Query query(*db_, "SELECT key FROM entries ORDER BY key LIMIT 1 OFFSET ?1");
            query.bindInt(1, index);
            // SQLite treats a negative OFFSET as 0, so without this test index -1 would remove the
            // first record.
            if (index < 0 || !query.step())
                fail(QStringLiteral("there is no record at position %1").arg(index));
            key = query.key(0);
        }
        Query(*db_, "DELETE FROM entries WHERE key = ?1").bindKey(1, key).run();
    });
}

QList<QVariant> Box::keys() const
{
    std::lock_guard lock(mutex_);
    QList<QVariant> keys;
    Query query(*db_, "SELECT key FROM entries ORDER BY key");
    while (query.step())
        keys.append(query.key(0));
    return keys;
}

QList<QVariant> Box::values() const
{
    std::lock_guard lock(mutex_);
    QList<QVariant> values;
    Query query(*db_, "SELECT key, value FROM entries ORDER BY key");
    while (query.step())
        values.append(decode(query.key(0), query.blob(1)));
    return values;
}

int Box::size() const
{
    std::lock_guard lock(mutex_);
    Query query(*db_, "SELECT count(*) FROM entries");
    query.step();
    return int(query.integer(0));
}

void Box::clear()
{
    std::lock_guard lock(mutex_);
    // The counter is saved before the DELETE, because nextKey also looks at the entries. With a
    // highest key of 4 and nothing higher recorded, 5 is stored and the next add uses it.
    db_->transaction([&] {
        // The automatic keys go on from where they were, so old and new records never share one.
        storeNextKey(nextKey());
        Query(*db_, "DELETE FROM entries").run();
    });
}

BoxStore::BoxStore() = default;
BoxStore::~BoxStore() = default;

namespace {

BoxStore*& threadStore()
{
    thread_local BoxStore* store = nullptr;
    return store;
}

} // namespace

// A store set for the calling thread wins over the process-wide one, which is created on first
// use.
BoxStore& BoxStore::instance()
{
    if (BoxStore* local = threadStore())
        return *local;
    static BoxStore store;
    return store;
}

// Passing null brings the thread back to the process-wide store. The caller must keep the store
// alive while it is set.
void BoxStore::setThreadInstance(BoxStore* store)
{
    threadStore() = store;
}

// directory_ changes only after the folder was accepted; boxes already open keep their files.
void BoxStore::init(const QString& directory)
{
    try {
        ensurePrivateDirectory(directory, FolderLink::follow);
    } catch (const AppDirectoryError& error) {
        throw BoxError(QStringLiteral("The box folder %1 cannot be used: %2")
                           .arg(directory, QString::fromUtf8(error.what()))
                           .toStdString());
    }
    std::lock_guard lock(mutex_);
    directory_ = directory;
}

void BoxStore::addAdapter(Adapter adapter)
{
    // writeValue adds 32 to the id and stores the sum in one byte, and 223 + 32 = 255 is the
    // highest that fits.
    if (adapter.typeId < 0 || adapter.typeId > 223)
        throw BoxError(QStringLiteral("A box type id must be from 0 to 223, not %1.").arg(adapter.typeId).toStdString());
    std::lock_guard lock(mutex_);
    if (adapters_.contains(adapter.typeId))
        throw BoxError(QStringLiteral("An adapter for type id %1 is already registered.").arg(adapter.typeId).toStdString());
    // The id is copied first, as the adapter may already be moved from when insert's first
    // argument is evaluated.
    const int typeId = adapter.typeId;
    adapters_.insert(typeId, std::make_shared<const Adapter>(std::move(adapter)));
}

bool BoxStore::isAdapterRegistered(int typeId) const
{
    std::lock_guard lock(mutex_);
    return adapters_.contains(typeId);
}

// The shared pointer keeps the adapter usable after the lock is released; null means that none
// matches.
std::shared_ptr<const BoxStore::Adapter> BoxStore::adapterForType(QMetaType type) const
{
    std::lock_guard lock(mutex_);
    for (const auto& adapter : adapters_)
        if (adapter->type == type)
            return adapter;
    return nullptr;
}

std::shared_ptr<const BoxStore::Adapter> BoxStore::adapterForId(int typeId) const
{
    std::lock_guard lock(mutex_);
    return adapters_.value(typeId);
}

Box& BoxStore::openBox(const QString& name)
{
    // A name has 1 to 200 characters. No path separator is accepted, so the file stays in
    // directory_, and neither is a leading dot.
    static const QRegularExpression validName(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9_.-]{0,199}$"));
    if (!validName.match(name).hasMatch())
        throw BoxError(QStringLiteral("\"%1\" is not a valid box name.").arg(name).toStdString());
    // The lock is held while the box is built, so two threads asking for the same name get one
    // connection. A box that is already open is returned before the folder is looked at.
    std::lock_guard lock(mutex_);
    if (const auto open = boxes_.find(name); open != boxes_.end())
        return *open->second;
    if (directory_.isEmpty())
        throw BoxError(QStringLiteral("Box \"%1\" cannot be opened: the box store has no folder yet.").arg(name).toStdString());
    auto box = std::unique_ptr<Box>(new Box(*this, name, QDir(directory_).filePath(name + QStringLiteral(".box"))));
    return *boxes_.emplace(name, std::move(box)).first->second;
}

Box& BoxStore::box(const QString& name)
{
    std::lock_guard lock(mutex_);
    const auto open = boxes_.find(name);
    if (open == boxes_.end())
        throw BoxError(QStringLiteral("Box \"%1\" is not open.").arg(name).toStdString());
    return *open->second;
}

bool BoxStore::isBoxOpen(const QString& name) const
{
    std::lock_guard lock(mutex_);
    return boxes_.contains(name);
}

// Destroys the box, so references obtained from openBox or box must no longer be used. Closing a
// name that is not open does nothing.
void BoxStore::closeBox(const QString& name)
{
    std::lock_guard lock(mutex_);
    boxes_.erase(name);
}

void BoxStore::closeAll()
{
    std::lock_guard lock(mutex_);
    boxes_.clear();
}

} // namespace tessary
