#pragma once

#include "platform/SecretBytes.h"

#include <memory>

namespace tessary {

// A key held by a value the app copies freely (a storage profile lives in lists, sessions, worker
// tasks): the copies share one read-only SecretBytes instead of each carrying the bytes, and the
// bytes are wiped when the last copy goes. Equal when the bytes are equal; a null one is empty.
class SharedSecret {
public:
    SharedSecret() = default;
    SharedSecret(SecretBytes&& bytes) : bytes_(std::make_shared<const SecretBytes>(std::move(bytes))) {}

    const SecretBytes& bytes() const { return bytes_ ? *bytes_ : empty(); }
    QByteArrayView view() const { return bytes().view(); }
    qsizetype size() const { return bytes().size(); }
    bool isEmpty() const { return bytes().isEmpty(); }

    friend bool operator==(const SharedSecret& a, const SharedSecret& b) { return a.bytes() == b.bytes(); }

private:
    static const SecretBytes& empty();

    std::shared_ptr<const SecretBytes> bytes_;
};

} // namespace tessary
