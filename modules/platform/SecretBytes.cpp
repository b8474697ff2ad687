#include "platform/SecretBytes.h"

#include <atomic>
#include <cstring>
#include <sodium.h>
#include <utility>

namespace tessary {

namespace {

std::atomic<SecretBytes::ReleaseObserver> releaseObserver{nullptr};

char* allocate(qsizetype size)
{
    return size > 0 ? new char[size]() : nullptr;
}

void wipeAndFree(char* data, qsizetype size) noexcept
{
    if (!data)
        return;
    sodium_memzero(data, size_t(size));
    if (const SecretBytes::ReleaseObserver observer = releaseObserver.load())
        observer(data, size);
    delete[] data;
}

} // namespace

SecretBytes::SecretBytes(qsizetype size) : data_(allocate(size)), size_(size > 0 ? size : 0) {}

SecretBytes::SecretBytes(QByteArrayView bytes) : SecretBytes(bytes.size())
{
    if (!bytes.isEmpty())
        std::memcpy(data_, bytes.data(), size_t(bytes.size()));
}

SecretBytes::~SecretBytes() { wipeAndFree(data_, size_); }

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr))
    , size_(std::exchange(other.size_, 0))
{
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept
{
    if (this != &other) {
        wipeAndFree(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

SecretBytes SecretBytes::fromUtf8(QStringView text)
{
    // Through toUtf8() rather than an encoder of our own, so the bytes are exactly those the rest
    // of the app (digests, stored texts) has always made of the text, a lone surrogate included.
    return take(text.toUtf8());
}

SecretBytes SecretBytes::take(QByteArray&& bytes)
{
    SecretBytes secret{QByteArrayView(bytes)};
    wipe(bytes);
    bytes = QByteArray();
    return secret;
}

void SecretBytes::clear() noexcept
{
    wipeAndFree(std::exchange(data_, nullptr), std::exchange(size_, 0));
}

bool operator==(const SecretBytes& a, const SecretBytes& b) noexcept
{
    if (a.size_ != b.size_)
        return false;
    return a.size_ == 0 || sodium_memcmp(a.data_, b.data_, size_t(a.size_)) == 0;
}

void SecretBytes::setReleaseObserverForTesting(ReleaseObserver observer)
{
    releaseObserver.store(observer);
}

void wipe(QByteArray& bytes) noexcept
{
    // isDetached() is false for a shared buffer and for static data (literals), which is
    // read-only memory; data() on a detached array hands out its own buffer without a copy.
    if (bytes.isDetached() && bytes.capacity() > 0)
        sodium_memzero(bytes.data(), size_t(bytes.capacity()));
}

void wipe(QString& text) noexcept
{
    if (text.isDetached() && text.capacity() > 0)
        sodium_memzero(text.data(), size_t(text.capacity()) * sizeof(QChar));
}

void wipe(std::string& text) noexcept
{
    sodium_memzero(text.data(), text.capacity());
}

} // namespace tessary
