#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace tessary {

// Any failure of the box store: a box that is not open, a key of the wrong kind, a record that
// cannot be read (damaged, or of a type id without adapter), a failing disk.
class BoxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BoxStore;

// The standard typed encoding of box values. Each value is one tag byte followed by its payload:
// 0 null, 1 integer (8 bytes), 2 double (8 bytes), 3 bool (1 byte), 4 string, 5 bytes,
// 6 date-time (8 bytes milliseconds since the epoch, 1 byte "is UTC"), 7 list, 8 map
// (string keys), 9 string list, and 32 + type id for a record written by a registered adapter.
// Lengths and counts are 4 bytes; every number is little-endian; strings are UTF-8.
class BoxWriter {
public:
    // Records inside values need the adapters of a store; without one only plain values encode.
    explicit BoxWriter(const BoxStore* store = nullptr) : store_(store) {}

    void writeByte(int value); // 0 to 255
    void writeBool(bool value);
    void writeInt(qint64 value);
    void writeDouble(double value);
    void writeString(const QString& value);
    void writeBytes(const QByteArray& value);
    // A tagged value: null, bool, integers, double, QString, QByteArray, QDateTime, lists and
    // maps of these, or a record type with a registered adapter.
    void writeValue(const QVariant& value);

    const QByteArray& data() const { return data_; }

private:
    void writeLength(qsizetype length);

    const BoxStore* store_;
    QByteArray data_;
};

// Reads what BoxWriter wrote. Reading past the end throws BoxError("Not enough bytes available.").
class BoxReader {
public:
    explicit BoxReader(QByteArray data, const BoxStore* store = nullptr)
        : store_(store), data_(std::move(data)) {}

    int readByte();
    bool readBool();
    qint64 readInt();
    double readDouble();
    QString readString();
    QByteArray readBytes();
    QVariant readValue();

    qsizetype availableBytes() const { return data_.size() - position_; }

private:
    const char* take(qsizetype count);
    qsizetype readLength();

    const BoxStore* store_;
    QByteArray data_;
    qsizetype position_ = 0;
};

// Encodes and decodes one record type. Register it with BoxStore::registerAdapter under a type id
// (0 to 223) before opening boxes that hold such records; values of T travel in QVariant.
template<typename T>
class BoxAdapter {
public:
    virtual ~BoxAdapter() = default;
    virtual T read(BoxReader& reader) const = 0;
    virtual void write(BoxWriter& writer, const T& value) const = 0;
};

// One open box: a typed key-value map kept in its own SQLite file. Keys are integers (0 and up)
// or strings; key order puts every integer key (ascending) before every string key. Every call
// completes its disk work before returning and is atomic: a process killed mid-write leaves the
// previous value. A Box may be used from several threads (calls are serialised by its mutex);
// the reference stays valid until the box is closed.
class Box {
public:
    ~Box();
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    const QString& name() const { return name_; }

    // std::nullopt when the key is absent. Throws BoxError when the record cannot be read.
    std::optional<QVariant> get(const QVariant& key) const;
    void put(const QVariant& key, const QVariant& value);
    // Stores under the next automatic integer key (one above every integer key ever used) and
    // returns that key.
    int add(const QVariant& value);
    // Removing an absent key does nothing.
    void remove(const QVariant& key);
    // Removes the record at this position in key order (0 = the oldest added).
    void removeAt(int index);
    QList<QVariant> keys() const;
    // In key order. Throws BoxError naming the first record that cannot be read.
    QList<QVariant> values() const;
    int size() const;
    void clear();

    struct Database; // the SQLite connection, defined where it is used

private:
    friend class BoxStore;
    Box(const BoxStore& store, QString name, const QString& filePath);

    QVariant checkedKey(const QVariant& key) const;
    QVariant decode(const QVariant& key, const QByteArray& data) const;
    QByteArray encode(const QVariant& key, const QVariant& value) const;
    qint64 nextKey() const;
    void storeNextKey(qint64 next);
    void write(const QVariant& key, const QByteArray& data);
    [[noreturn]] void fail(const QString& what) const;

    const BoxStore& store_;
    QString name_;
    std::unique_ptr<Database> db_;
    mutable std::mutex mutex_;
};

// The set of boxes of the app: one SQLite file per box ("<name>.box") in the directory given to
// init, each opened once and kept open until closed. The folder and the box files are the user's
// alone (0700 and 0600): boxes hold plain names and paths.
class BoxStore {
public:
    BoxStore();
    ~BoxStore();
    BoxStore(const BoxStore&) = delete;
    BoxStore& operator=(const BoxStore&) = delete;

    // The process's store, or on a thread that installed one, that thread's.
    static BoxStore& instance();
    // A thread with its own service graph (the background isolate) opens its boxes in its own
    // store, so closing all of its boxes never closes another thread's. nullptr undoes it.
    static void setThreadInstance(BoxStore* store);

    // The folder for the box files; created when missing, made private (a wider one is narrowed,
    // a symbolic link followed). Boxes already open stay where they are.
    void init(const QString& directory);

    template<typename T>
    void registerAdapter(int typeId, std::unique_ptr<BoxAdapter<T>> adapter)
    {
        std::shared_ptr<BoxAdapter<T>> shared(std::move(adapter));
        addAdapter({typeId, QMetaType::fromType<T>(),
                    [shared](BoxWriter& writer, const QVariant& value) {
                        shared->write(writer, value.value<T>());
                    },
                    [shared](BoxReader& reader) { return QVariant::fromValue(shared->read(reader)); }});
    }
    bool isAdapterRegistered(int typeId) const;

    // Opens the box (or returns it when already open). Box names use letters, digits, '_', '-'
    // and '.', and do not start with '.'.
    Box& openBox(const QString& name);
    // The open box of that name; throws BoxError when it is not open.
    Box& box(const QString& name);
    bool isBoxOpen(const QString& name) const;
    // Closing a box that is not open does nothing.
    void closeBox(const QString& name);
    void closeAll();

private:
    friend class BoxWriter;
    friend class BoxReader;

    struct Adapter {
        int typeId;
        QMetaType type;
        std::function<void(BoxWriter&, const QVariant&)> write;
        std::function<QVariant(BoxReader&)> read;
    };
    void addAdapter(Adapter adapter);
    std::shared_ptr<const Adapter> adapterForType(QMetaType type) const;
    std::shared_ptr<const Adapter> adapterForId(int typeId) const;

    mutable std::mutex mutex_;
    QString directory_;
    QHash<int, std::shared_ptr<const Adapter>> adapters_;
    std::map<QString, std::unique_ptr<Box>> boxes_;
};

} // namespace tessary
