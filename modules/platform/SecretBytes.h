#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <string>

namespace tessary {

// Key bytes (a master key, a derived key, a signing key) that wipe themselves: the buffer is
// overwritten with zeros (sodium_memzero, which the compiler may not drop) before it is freed, on
// destruction and when the holder is reassigned. It cannot be copied implicitly, so every place
// that holds a second copy of a key says so with copy(); a move hands the buffer over and leaves
// the source empty, with no bytes behind.
class SecretBytes {
public:
    SecretBytes() noexcept = default;
    // `size` zero bytes, to be filled through data().
    explicit SecretBytes(qsizetype size);
    explicit SecretBytes(QByteArrayView bytes);
    ~SecretBytes();
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    // The UTF-8 bytes of a text, as QString::toUtf8() makes them (its array is wiped at once).
    static SecretBytes fromUtf8(QStringView text);
    // The bytes of an array Qt handed us (a decoded text, a digest): copied into the holder, then
    // wiped where no other array shares them.
    static SecretBytes take(QByteArray&& bytes);

    SecretBytes copy() const { return SecretBytes(view()); }

    char* data() noexcept { return data_; }
    const char* data() const noexcept { return data_; }
    qsizetype size() const noexcept { return size_; }
    bool isEmpty() const noexcept { return size_ == 0; }
    QByteArrayView view() const noexcept { return QByteArrayView(data_, size_); }
    // The bytes as UTF-8 text for an interface that takes only a QString (a screen, a child's
    // environment); the caller wipes it once it is passed on.
    QString toText() const { return QString::fromUtf8(data_, size_); }

    // Wipes and frees the bytes; the holder is empty afterwards.
    void clear() noexcept;

    // Compares in time that does not depend on where the bytes differ.
    friend bool operator==(const SecretBytes& a, const SecretBytes& b) noexcept;

    // Tests only: called with each buffer just before it is freed, after it was wiped.
    using ReleaseObserver = void (*)(const char* data, qsizetype size);
    static void setReleaseObserverForTesting(ReleaseObserver observer);

private:
    char* data_ = nullptr;
    qsizetype size_ = 0;
};

// Zeros in place the characters of a text a key passed through where an interface forced a Qt or
// standard string (JSON, keyring text). A buffer that another copy still shares is left alone:
// that copy's owner may still need it.
void wipe(QByteArray& bytes) noexcept;
void wipe(QString& text) noexcept;
void wipe(std::string& text) noexcept;

} // namespace tessary
