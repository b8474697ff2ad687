#include "platform/SecureRandom.h"

#include <QMutex>
#include <openssl/rand.h>
#include <stdexcept>

namespace tessary {

namespace {
QMutex mutex;
std::function<QByteArray(int)> testSource;
} // namespace

QByteArray SecureRandom::bytes(int count)
{
    {
        QMutexLocker lock(&mutex);
        if (testSource)
            return testSource(count);
    }
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        throw std::runtime_error("The system's secure random generator failed");
    return out;
}

void SecureRandom::setForTesting(std::function<QByteArray(int)> source)
{
    QMutexLocker lock(&mutex);
    testSource = std::move(source);
}

void SecureRandom::reset() { setForTesting({}); }

} // namespace tessary
