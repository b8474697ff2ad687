/*
 * Turns a QVariant into the bytes of a box record and back. Each value starts with a tag byte
 * followed by its data; lists and maps hold a count and then their items, with writeValue and
 * readValue calling themselves for nested values, and types without a tag of their own go through
 * an adapter found in store_. BoxWriter appends to its buffer and BoxReader moves position_
 * through one, so both sides must use the same order and widths. Damaged input and unsupported
 * values end in BoxError.
 */
#include "platform/BoxStore.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QtEndian>
#include <cstring>
#include <limits>

namespace tessary {

namespace {

// These numbers are stored in records, so changing one makes existing records unreadable or
// misread. Tags from FirstRecordTag up carry an adapter id: id 5 is stored as 37.
enum Tag : int {
    NullTag = 0,
    IntTag = 1,
    DoubleTag = 2,
    BoolTag = 3,
    StringTag = 4,
    BytesTag = 5,
    DateTimeTag = 6,
    ListTag = 7,
    MapTag = 8,
    StringListTag = 9,
    FirstRecordTag = 32,
};

// ULongLong is left out because writeValue must check its range before it fits a qint64.
bool isInteger(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

} // namespace

// The check keeps char(value) from dropping the high bits: 256 would be stored as 0.
void BoxWriter::writeByte(int value)
{
    if (value < 0 || value > 255)
        throw BoxError(QStringLiteral("A byte must be from 0 to 255, not %1.").arg(value).toStdString());
    data_.append(char(value));
}

void BoxWriter::writeBool(bool value)
{
    writeByte(value ? 1 : 0);
}

// Always 8 bytes, low byte first: 258 becomes 02 01 followed by six zero bytes.
void BoxWriter::writeInt(qint64 value)
{
    char bytes[8];
    qToLittleEndian(value, bytes);
    data_.append(bytes, sizeof bytes);
}

void BoxWriter::writeDouble(double value)
{
    quint64 bits;
    // The bit pattern is copied as it is, so no digits are lost to a conversion to text or
    // integer.
    std::memcpy(&bits, &value, sizeof bits);
    writeInt(qint64(bits));
}

void BoxWriter::writeLength(qsizetype length)
{
    if (quint64(length) > std::numeric_limits<quint32>::max())
        throw BoxError("A value is too large for a box record.");
    char bytes[4];
    qToLittleEndian(quint32(length), bytes);
    data_.append(bytes, sizeof bytes);
}

// The length counts UTF-8 bytes, not characters: the letter é is stored with length 2.
void BoxWriter::writeString(const QString& value)
{
    writeBytes(value.toUtf8());
}

void BoxWriter::writeBytes(const QByteArray& value)
{
    writeLength(value.size());
    data_.append(value);
}

// The tag is chosen by type, and the stored form may be wider than the original: an Int comes back
// as a qint64, a Float as a double, a hash as a QVariantMap. The text "ab" takes 7 bytes: tag 4,
// length 02 00 00 00, then 61 62. When an item deep in a list is refused, the part already written
// stays in data_, so the writer must then be discarded.
void BoxWriter::writeValue(const QVariant& value)
{
    const int typeId = value.typeId();
    if (!value.isValid() || typeId == QMetaType::Nullptr) {
        writeByte(NullTag);
    } else if (typeId == QMetaType::Bool) {
        writeByte(BoolTag);
        writeBool(value.toBool());
    } else if (isInteger(typeId)) {
        writeByte(IntTag);
        writeInt(value.toLongLong());
    } else if (typeId == QMetaType::ULongLong) {
        const quint64 number = value.toULongLong();
        if (number > quint64(std::numeric_limits<qint64>::max()))
            throw BoxError("An integer above 2^63 - 1 cannot be stored in a box.");
        writeByte(IntTag);
        writeInt(qint64(number));
    } else if (typeId == QMetaType::Double || typeId == QMetaType::Float) {
        writeByte(DoubleTag);
        writeDouble(value.toDouble());
    } else if (typeId == QMetaType::QString) {
        writeByte(StringTag);
        writeString(value.toString());
    } else if (typeId == QMetaType::QByteArray) {
        writeByte(BytesTag);
        writeBytes(value.toByteArray());
    } else if (typeId == QMetaType::QDateTime) {
        const QDateTime time = value.toDateTime();
        if (!time.isValid())
            throw BoxError("An invalid date-time cannot be stored in a box.");
        writeByte(DateTimeTag);
        // Only the instant and whether it was UTC are kept; a time in another zone or offset comes
        // back as the same instant in local time.
        writeInt(time.toMSecsSinceEpoch());
        writeBool(time.timeSpec() == Qt::UTC);
    } else if (typeId == QMetaType::QStringList) {
        const QStringList list = value.toStringList();
        writeByte(StringListTag);
        writeLength(list.size());
        for (const QString& item : list)
            writeString(item);
    } else if (typeId == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        writeByte(ListTag);
        writeLength(list.size());
        for (const QVariant& item : list)
            writeValue(item);
    } else if (typeId == QMetaType::QVariantMap || typeId == QMetaType::QVariantHash) {
        const QVariantMap map = value.toMap();
        writeByte(MapTag);
        writeLength(map.size());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            writeString(it.key());
            writeValue(it.value());
        }
    } else {
        const auto adapter = store_ ? store_->adapterForType(value.metaType()) : nullptr;
        if (!adapter)
            throw BoxError(QStringLiteral("A value of type %1 cannot be stored: no adapter is registered for it.")
                               .arg(QString::fromLatin1(value.metaType().name()))
                               .toStdString());
        writeByte(FirstRecordTag + adapter->typeId);
        adapter->write(*this, value);
    }
}

// Every read takes its bytes through here, so this is the bounds check for them all. position_
// moves only when the bytes are there, and the returned pointer is valid only while data_ is
// unchanged.
const char* BoxReader::take(qsizetype count)
{
    if (count < 0 || count > availableBytes())
        throw BoxError("Not enough bytes available.");
    const char* start = data_.constData() + position_;
    position_ += count;
    return start;
}

qsizetype BoxReader::readLength()
{
    const qsizetype length = qFromLittleEndian<quint32>(take(4));
    // Every item takes at least one byte, so a length beyond the rest is a damaged record; this
    // check also keeps a damaged length from reserving memory.
    if (length > availableBytes())
        throw BoxError("Not enough bytes available.");
    return length;
}

int BoxReader::readByte()
{
    return quint8(*take(1));
}

bool BoxReader::readBool()
{
    const int byte = readByte();
    if (byte > 1)
        throw BoxError(QStringLiteral("Invalid boolean byte %1.").arg(byte).toStdString());
    return byte == 1;
}

qint64 BoxReader::readInt()
{
    return qFromLittleEndian<qint64>(take(8));
}

double BoxReader::readDouble()
{
    const quint64 bits = quint64(readInt());
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString BoxReader::readString()
{
    const QByteArray bytes = readBytes();
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The text is decoded by the conversion to QString, so hasError has an answer only after it.
    QString text = decoder(bytes);
    if (decoder.hasError())
        throw BoxError("Invalid UTF-8 text.");
    return text;
}

QByteArray BoxReader::readBytes()
{
    const qsizetype length = readLength();
    return QByteArray(take(length), length);
}

QVariant BoxReader::readValue()
{
    const int tag = readByte();
    switch (tag) {
    case NullTag:
        return QVariant();
    case IntTag:
        return QVariant(readInt());
    case DoubleTag:
        return QVariant(readDouble());
    case BoolTag:
        return QVariant(readBool());
    case StringTag:
        return QVariant(readString());
    case BytesTag:
        return QVariant(readBytes());
    case DateTimeTag: {
        const qint64 ms = readInt();
        const bool utc = readBool();
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, utc ? Qt::UTC : Qt::LocalTime));
    }
    case StringListTag: {
        QStringList list;
        for (qsizetype count = readLength(); count > 0; --count)
            list.append(readString());
        return QVariant(list);
    }
    case ListTag: {
        QVariantList list;
        for (qsizetype count = readLength(); count > 0; --count)
            list.append(readValue());
        return QVariant(list);
    }
    case MapTag: {
        QVariantMap map;
        for (qsizetype count = readLength(); count > 0; --count) {
            // The key is read in a statement of its own because the order in which arguments are
            // evaluated is not fixed. A repeated key keeps the last value.
            const QString key = readString();
            map.insert(key, readValue());
        }
        return QVariant(map);
    }
    default:
        break;
    }
    // Tags 10 to 31 belong to nothing and are refused.
    if (tag < FirstRecordTag)
        throw BoxError(QStringLiteral("Unknown value tag %1.").arg(tag).toStdString());
    const int typeId = tag - FirstRecordTag;
    const auto adapter = store_ ? store_->adapterForId(typeId) : nullptr;
    if (!adapter)
        throw BoxError(QStringLiteral("Cannot read a record of type id %1: no adapter is registered for it.")
                           .arg(typeId)
                           .toStdString());
    // The adapter reads from this same reader and must consume exactly what its write produced;
    // otherwise the values after it are read from the wrong place.
    return adapter->read(*this);
}

} // namespace tessary
