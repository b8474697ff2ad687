#pragma once

#include <QByteArray>
#include <functional>

namespace tessary {

// Random bytes for nonces, IVs and ids. Always a CSPRNG (OpenSSL's RAND_bytes); tests may swap in
// a fixed source to reproduce published vectors, never production code.
class SecureRandom {
public:
    static QByteArray bytes(int count);
    static void setForTesting(std::function<QByteArray(int)> source);
    static void reset();
};

} // namespace tessary
