#include "account/InstallationId.h"

#include "platform/DeviceIdentifier.h"
#include "platform/Hashes.h"
#include "platform/SecureRandom.h"
#include "storage/SecureValues.h"

#include <QCoro/QCoroSignal>
#include <QObject>
#include <QScopeGuard>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace tessary {

namespace {

const QString installationIdKey = QStringLiteral("installationId");
constexpr int idBytes = 16;
constexpr qsizetype saltLength = 11;

// One read-or-make of the id at a time. Two first uses close together (enabling encryption reports
// two features at once) would otherwise each find no id and make one of their own: the first
// report would carry an id that the second one then overwrites.
class IdTurn : public QObject {
    Q_OBJECT
public:
    bool taken = false;
Q_SIGNALS:
    void released();
};

IdTurn& idTurn()
{
    static IdTurn turn;
    return turn;
}

void printToConsole(const QString& line)
{
    std::fputs((line + u'\n').toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// The configured salt, or none (with the reason on the console) when it is unset or not 11
// printable ASCII characters.
std::optional<QByteArray> installationSalt()
{
    const QString salt = qEnvironmentVariable("TESSARY_INSTALLATION_SALT");
    const bool printable = std::all_of(salt.begin(), salt.end(), [](QChar c) { return c >= u' ' && c <= u'~'; });
    if (salt.size() == saltLength && printable)
        return salt.toLatin1();
    printToConsole(salt.isEmpty()
                       ? QStringLiteral("No installation salt is configured (TESSARY_INSTALLATION_SALT): the installation id is random")
                       : QStringLiteral("TESSARY_INSTALLATION_SALT is not 11 ASCII characters: the installation id is random"));
    return std::nullopt;
}

// Some devices answer the text "android_id" when they withhold their identifier, and an empty one
// would give every such device the same id: neither names a device.
bool namesTheDevice(const std::optional<QString>& identifier)
{
    return identifier && !identifier->isEmpty() && *identifier != QLatin1String("android_id");
}

} // namespace

QCoro::Task<QString> getInstallationId()
{
    IdTurn& turn = idTurn();
    while (turn.taken)
        co_await qCoro(&turn, &IdTurn::released);
    turn.taken = true;
    // Waiters resume from the event loop, not from inside this coroutine's clean-up.
    const auto release = qScopeGuard([&turn] {
        turn.taken = false;
        QMetaObject::invokeMethod(&turn, &IdTurn::released, Qt::QueuedConnection);
    });
    if (std::optional<QString> stored = co_await readSecureValue(installationIdKey))
        co_return *stored;
    QString id = generateInstallationId();
    co_await writeSecureValue(installationIdKey, id);
    co_return id;
}

QString generateInstallationId()
{
    const std::optional<QString> identifier = DeviceIdentifier::read();
    if (namesTheDevice(identifier)) {
        if (const std::optional<QByteArray> salt = installationSalt())
            return QString::fromLatin1(sha256(identifier->toUtf8() + *salt).first(idBytes).toBase64());
    }
    return QString::fromLatin1(SecureRandom::bytes(idBytes).toBase64());
}

} // namespace tessary

#include "InstallationId.moc"
