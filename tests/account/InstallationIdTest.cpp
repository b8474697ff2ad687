// The installation id: random and kept on desktop; derived from the device's identifier and the
// configured salt where the platform has one (checked against OpenSSL's SHA-256 directly); one id
// even when two first uses ask for it at once.
#include "account/InstallationId.h"

#include "platform/DeviceIdentifier.h"
#include "platform/Platform.h"
#include "platform/SecureStorage.h"

#include "support/Async.h"
#include "support/MemoryAppEnvironment.h"

#include <QUuid>
#include <gtest/gtest.h>
#include <openssl/evp.h>

using namespace tessary;

namespace {

const char* const salt = "k3y-S4lt_01";

// The id a device identifier must give: standard Base64 of the first 16 bytes of SHA-256 over the
// identifier's UTF-8 bytes followed by the salt.
QString expectedDerivedId(const QString& identifier)
{
    const QByteArray input = identifier.toUtf8() + QByteArray(salt);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(input.constData(), size_t(input.size()), digest, &length, EVP_sha256(), nullptr);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), 16).toBase64());
}

bool isRandomShapedId(const QString& id)
{
    const auto decoded = QByteArray::fromBase64Encoding(id.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return id.size() == 24 && id.endsWith(QLatin1String("==")) && decoded && decoded.decoded.size() == 16;
}

class InstallationIdTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("TESSARY_INSTALLATION_SALT", salt); }
    void TearDown() override
    {
        qunsetenv("TESSARY_INSTALLATION_SALT");
        DeviceIdentifier::reset();
        Platform::resetOverride();
    }
    void poseAs(PlatformKind platform, std::optional<QString> identifier)
    {
        Platform::overrideForTesting(platform);
        DeviceIdentifier::setSourceForTesting([identifier] { return identifier; });
    }

    test::MemoryAppEnvironment env;
};

} // namespace

TEST_F(InstallationIdTest, OnDesktopTheIdIsRandomMadeOnceAndKept)
{
    // The identifier source is there, but Linux has no device identifier to ask.
    poseAs(PlatformKind::Linux, QStringLiteral("device-1234"));
    const QString first = test::run(getInstallationId());
    EXPECT_TRUE(isRandomShapedId(first)) << first.toStdString();
    EXPECT_NE(first, expectedDerivedId(QStringLiteral("device-1234")));
    EXPECT_EQ(env.keyring.entries().value(QStringLiteral("installationId")), first);

    EXPECT_EQ(test::run(getInstallationId()), first);
    EXPECT_NE(generateInstallationId(), first) << "a new id is random";
}

TEST_F(InstallationIdTest, OnPhonesTheIdIsDerivedFromTheDeviceIdentifierAndTheSalt)
{
    struct Case {
        const char* name;
        PlatformKind platform;
        std::optional<QString> identifier;
        bool derived;
    };
    const Case cases[] = {
        {"Android identifier", PlatformKind::Android, QStringLiteral("9774d56d682e549c"), true},
        {"iOS identifier, not ASCII", PlatformKind::IOS, QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F-é"), true},
        {"Android withholding its identifier", PlatformKind::Android, QStringLiteral("android_id"), false},
        {"an empty identifier", PlatformKind::Android, QString(), false},
        {"no identifier", PlatformKind::IOS, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        poseAs(c.platform, c.identifier);
        const QString id = generateInstallationId();
        if (c.derived) {
            EXPECT_EQ(id, expectedDerivedId(*c.identifier));
            EXPECT_EQ(generateInstallationId(), id) << "the same device gives the same id";
        } else {
            EXPECT_TRUE(isRandomShapedId(id)) << id.toStdString();
            EXPECT_NE(generateInstallationId(), id);
        }
    }
}

TEST_F(InstallationIdTest, WithoutAValidSaltAPhoneMakesARandomId)
{
    poseAs(PlatformKind::Android, QStringLiteral("9774d56d682e549c"));
    for (const char* configured : {"", "ten-chars!", "twelve-chars", "k3y-S4lt_0\x7f"}) {
        SCOPED_TRACE(configured);
        qputenv("TESSARY_INSTALLATION_SALT", configured);
        const QString id = generateInstallationId();
        EXPECT_TRUE(isRandomShapedId(id)) << id.toStdString();
        EXPECT_NE(generateInstallationId(), id);
    }
}

TEST_F(InstallationIdTest, ALockedKeyringFailsTheCallAndStoresNothing)
{
    env.keyring.setFailing(true);
    EXPECT_THROW(test::run(getInstallationId()), SecureStorageError);
    env.keyring.setFailing(false);
    EXPECT_TRUE(env.keyring.entries().isEmpty());
}

TEST_F(InstallationIdTest, TwoFirstUsesAtOnceGetTheOneIdThatIsKept)
{
    // The real keyring answers later, so both calls are under way at the same time.
    KeychainSecureStorage keyring(QStringLiteral("Tessary-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    SecureStorage::setInstanceForTesting(&keyring);
    QStringList ids;
    auto ask = [&ids]() -> QCoro::Task<> { ids.append(co_await getInstallationId()); };
    auto first = ask();
    auto second = ask();
    test::waitUntil([&ids] { return ids.size() == 2; });

    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(test::run(keyring.read(QStringLiteral("installationId"))), ids[0]);
    test::run(keyring.remove(QStringLiteral("installationId")));
    SecureStorage::setInstanceForTesting(&env.keyring);
}
