#include "platform/SecretBytes.h"
#include "platform/SharedSecret.h"

#include <QList>
#include <gtest/gtest.h>
#include <type_traits>

using namespace tessary;

// A key is copied only where the code says copy(); a move hands the buffer over.
static_assert(!std::is_copy_constructible_v<SecretBytes>);
static_assert(!std::is_copy_assignable_v<SecretBytes>);
static_assert(std::is_nothrow_move_constructible_v<SecretBytes>);
static_assert(std::is_nothrow_move_assignable_v<SecretBytes>);

namespace {

// Every buffer a holder frees, as seen by the release hook: where it was, and whether all of its
// bytes were zero at that moment (the hook runs while the buffer is still allocated).
struct Release {
    const char* data;
    qsizetype size;
    bool wiped;
};

QList<Release>& releases()
{
    static QList<Release> seen;
    return seen;
}

void recordRelease(const char* data, qsizetype size)
{
    bool wiped = true;
    for (qsizetype i = 0; i < size; ++i)
        wiped = wiped && data[i] == '\0';
    releases().append({data, size, wiped});
}

class SecretBytesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        releases().clear();
        SecretBytes::setReleaseObserverForTesting(recordRelease);
    }
    void TearDown() override { SecretBytes::setReleaseObserverForTesting(nullptr); }

    static const QByteArray key;
};

const QByteArray SecretBytesTest::key = QByteArray::fromHex("5f3a9c0e11d2b7486a0f9e3c2d1b7a66");

} // namespace

TEST_F(SecretBytesTest, WipesItsBufferWhenDestroyedReassignedOrCleared)
{
    const char* destroyedAt = nullptr;
    {
        const SecretBytes secret(key);
        destroyedAt = secret.data();
    }
    SecretBytes reassigned(key);
    const char* replacedAt = reassigned.data();
    reassigned = SecretBytes(QByteArrayView("other key"));
    SecretBytes cleared(key);
    const char* clearedAt = cleared.data();
    cleared.clear();
    EXPECT_TRUE(cleared.isEmpty());

    ASSERT_EQ(releases().size(), 3);
    const char* expected[] = {destroyedAt, replacedAt, clearedAt};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(releases().at(i).data, expected[i]) << i;
        EXPECT_EQ(releases().at(i).size, key.size()) << i;
        EXPECT_TRUE(releases().at(i).wiped) << i;
    }
    EXPECT_EQ(reassigned.view(), QByteArrayView("other key"));
}

TEST_F(SecretBytesTest, AMoveHandsTheBufferOverAndLeavesNoBytesBehind)
{
    SecretBytes source(key);
    const char* buffer = source.data();
    SecretBytes moved(std::move(source));
    EXPECT_EQ(moved.data(), buffer);
    EXPECT_EQ(source.data(), nullptr);
    EXPECT_EQ(source.size(), 0);

    SecretBytes target(QByteArrayView("old"));
    const char* old = target.data();
    target = std::move(moved);
    EXPECT_EQ(target.data(), buffer);
    EXPECT_EQ(moved.data(), nullptr);
    // Only the target's old buffer was freed, wiped; the key's buffer lives on in the target.
    ASSERT_EQ(releases().size(), 1);
    EXPECT_EQ(releases().at(0).data, old);
    EXPECT_TRUE(releases().at(0).wiped);
    EXPECT_EQ(target.view(), QByteArrayView(key));
}

TEST_F(SecretBytesTest, CopiesAreExplicitAndIndependent)
{
    const SecretBytes original(key);
    const SecretBytes copy = original.copy();
    EXPECT_NE(copy.data(), original.data());
    EXPECT_EQ(copy, original);
    EXPECT_EQ(copy.view(), QByteArrayView(key));

    struct Case { const char* what; SecretBytes a; SecretBytes b; bool equal; };
    const Case cases[] = {
        {"both empty", SecretBytes(), SecretBytes(QByteArrayView()), true},
        {"empty and zero byte", SecretBytes(), SecretBytes(1), false},
        {"same bytes", SecretBytes(key), SecretBytes(key), true},
        {"last byte differs", SecretBytes(key), SecretBytes(key.first(15) + 'x'), false},
        {"prefix", SecretBytes(key), SecretBytes(key.first(15)), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
}

TEST_F(SecretBytesTest, TextIsEncodedAsQtEncodesIt)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("bWFzdGVyIGtleQ=="),
        QStringLiteral("correct horse bätterie \u20ac \U0001F511"),
        QString(QChar(0xD800)) + QStringLiteral("lone surrogate"),
    };
    for (const QString& text : texts) {
        const SecretBytes secret = SecretBytes::fromUtf8(text);
        EXPECT_EQ(secret.view(), QByteArrayView(text.toUtf8())) << text.toStdString();
        EXPECT_EQ(secret.toText(), QString::fromUtf8(text.toUtf8())) << text.toStdString();
    }
}

TEST_F(SecretBytesTest, TakingAnArrayLeavesTheSourceEmpty)
{
    QByteArray source = key;
    source.detach();
    const SecretBytes secret = SecretBytes::take(std::move(source));
    EXPECT_EQ(secret.view(), QByteArrayView(key));
    EXPECT_TRUE(source.isEmpty());
}

// The wipe of Qt and standard strings zeros a buffer this code alone holds, and never one another
// copy still uses or a literal in read-only memory.
TEST(SecretWipe, ZerosOnlyBuffersNoOtherCopyShares)
{
    QByteArray bytes = QByteArray("derived key bytes");
    bytes.detach();
    const qsizetype size = bytes.size();
    wipe(bytes);
    EXPECT_EQ(bytes, QByteArray(size, '\0'));

    QByteArray shared = QByteArray("shared key");
    shared.detach();
    const QByteArray other = shared;
    wipe(shared);
    EXPECT_EQ(shared, "shared key");
    EXPECT_EQ(other, "shared key");

    QByteArray literal = QByteArrayLiteral("literal");
    wipe(literal);
    EXPECT_EQ(literal, "literal");

    QString text = QStringLiteral("{\"encryptionKey\":\"a2V5\"}");
    text.detach();
    const qsizetype length = text.size();
    wipe(text);
    EXPECT_EQ(text, QString(length, QChar(0)));

    QString sharedText = QString::fromLatin1("a2V5");
    const QString otherText = sharedText;
    wipe(sharedText);
    EXPECT_EQ(otherText, "a2V5");

    QString literalText = QStringLiteral("a2V5");
    wipe(literalText);
    EXPECT_EQ(literalText, "a2V5");

    for (std::string utf8 : {std::string("a2V5"), std::string(100, 'k')}) {
        const size_t count = utf8.size();
        wipe(utf8);
        EXPECT_EQ(utf8, std::string(count, '\0'));
    }
}

TEST_F(SecretBytesTest, SharedCopiesHoldOneBufferWipedWhenTheLastGoes)
{
    const char* buffer = nullptr;
    {
        SharedSecret first = SecretBytes(key);
        buffer = first.view().data();
        {
            const SharedSecret second = first;
            EXPECT_EQ(second.view().data(), buffer);
            EXPECT_EQ(second, first);
            first = SharedSecret();
            EXPECT_TRUE(first.isEmpty());
            EXPECT_TRUE(releases().isEmpty()); // the second copy still holds the key
        }
        ASSERT_EQ(releases().size(), 1);
    }
    EXPECT_EQ(releases().at(0).data, buffer);
    EXPECT_TRUE(releases().at(0).wiped);

    EXPECT_EQ(SharedSecret(), SharedSecret(SecretBytes()));
    EXPECT_NE(SharedSecret(SecretBytes(key)), SharedSecret(SecretBytes(key.first(8))));
}
