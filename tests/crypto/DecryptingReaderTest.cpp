// The decision on an object's form and its decryption, piece by piece, without a network: split
// headers, damaged chunks and tags, bad metadata.
#include "crypto/CryptoErrors.h"
#include "crypto/DecryptingReader.h"
#include "crypto/KeyMaterial.h"
#include "crypto/RcloneEncryptor.h"
#include "support/DownloadPeers.h"

#include <gtest/gtest.h>
#include <limits>

using namespace tessary;
using namespace tessary::test;

namespace {

// Built once, on the first call, and returned by value, so a test can replace a key in its own
// copy without affecting the others.
StorageProfile encryptedProfile()
{
    static const StorageProfile profile = downloadProfile(S3Peer{}, QStringLiteral("b"), true);
    return profile;
}

// The envelope fixtures are sealed with these bytes, so they must match the key in
// encryptedProfile(). Rclone bodies use that profile's derived key instead.
QByteArray masterKey()
{
    return downloadPassword().toUtf8();
}

QByteArray rcloneBody(const QByteArray& plain)
{
    // The nonce is random, so two calls give different bodies for the same content. The reader has
    // to take it from the header.
    RcloneEncryptor encryptor(encryptedProfile().rcloneDerivedKey.bytes(), randomBytes(24), plain.size());
    QByteArray out;
    encryptor.push(plain, out);
    encryptor.finish();
    return out;
}

// Works on a copy of the headers, so a fixture can be read several times, and replaces any length
// already there.
QMap<QString, QString> withLength(QMap<QString, QString> headers, qsizetype length)
{
    headers.insert(QStringLiteral("content-length"), QString::number(length));
    return headers;
}

// Feeds body in pieces of pieceSize and returns the plaintext.
QByteArray readAll(const QByteArray& body, const QMap<QString, QString>& headers, const StorageProfile& profile,
                   qsizetype pieceSize, DecryptingReader::Options options = {})
{
    // The declared length is that of the body actually fed, even when a test has cut or damaged
    // it, so the length header always agrees with the input.
    DecryptingReader reader(withLength(headers, body.size()), profile.contentKeys(), options);
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += pieceSize)
        reader.push(QByteArrayView(body).sliced(at, std::min(pieceSize, body.size() - at)), out);
    // For an empty body this is the only call, since the loop makes no push.
    reader.finish(out);
    return out;
}

TEST(DecryptingReader, RcloneHeaderIsFoundHoweverTheFirst32BytesAreSplit)
{
    const QByteArray plain = patternBytes(150001);
    const QByteArray body = rcloneBody(plain);
    // 8 ends exactly with the magic and 9 just after it, 31 and 33 lie on either side of the
    // 32-byte header, 65552 is a full sealed block, and 1 << 20 takes the body whole.
    for (qsizetype pieceSize : {1, 5, 8, 9, 31, 33, 65552, 1 << 20})
        EXPECT_EQ(readAll(body, {}, encryptedProfile(), pieceSize), plain) << pieceSize;
}

TEST(DecryptingReader, PlainBodiesPassUnchangedEvenWithTheMagicLaterOn)
{
    // The magic after the first bytes, at the start of a later network piece, is content.
    const QByteArray magicInside = QByteArray("plain start..") + QByteArray("RCLONE\0\0", 8) + patternBytes(100);
    const QByteArray shortLikeMagic("RCLON");
    for (const QByteArray& body : {magicInside, shortLikeMagic, QByteArray()}) {
        // "plain start.." is 13 characters long, so with pieces of 13 the magic sits right at the
        // start of the second piece. "RCLON" ends while it could still become the magic, and must
        // come out all the same.
        EXPECT_EQ(readAll(body, {}, encryptedProfile(), 13), body);
        EXPECT_EQ(readAll(body, {}, StorageProfile{}, 13), body);
    }
}

TEST(DecryptingReader, RcloneBodyWithoutAKeyFailsOrPassesThroughAsAsked)
{
    const QByteArray body = rcloneBody("secret");
    EXPECT_THROW(readAll(body, {}, StorageProfile{}, 3), MissingEncryptionKeyError);
    EXPECT_EQ(readAll(body, {}, StorageProfile{}, 3, {.rcloneWithoutKeyPassesThrough = true}), body);
    StorageProfile noDerivedKey = encryptedProfile();
    // Only the derived key is removed and the encryption key stays. In that state the pass-through
    // option does not apply, and the body is still refused.
    noDerivedKey.rcloneDerivedKey = {};
    EXPECT_THROW(readAll(body, {}, noDerivedKey, 3, {.rcloneWithoutKeyPassesThrough = true}),
                 MissingEncryptionKeyError);
}

TEST(DecryptingReader, ChunkedEnvelopeDecryptsAcrossPieceSizes)
{
    // With chunks of 1000 the sizes give an empty object, one chunk a byte short, one exact chunk,
    // two and a half chunks, and an exact multiple. A sealed chunk takes 1016 bytes, 16 more than
    // its content, so that piece size follows the chunk edges.
    for (qint64 size : {0, 999, 1000, 2500, 3000}) {
        const QByteArray plain = patternBytes(size, quint32(size));
        const EnvelopeFixture fixture = chunkedEnvelope(plain, masterKey(), 1000);
        for (qsizetype pieceSize : {1, 7, 1016, 4096})
            EXPECT_EQ(readAll(fixture.body, fixture.headers, encryptedProfile(), pieceSize), plain)
                << size << " in pieces of " << pieceSize;
    }
}

TEST(DecryptingReader, ChunkedWinsWhenBothEnvelopesArePresent)
{
    const QByteArray plain = patternBytes(2500);
    const EnvelopeFixture fixture = bothEnvelopes(plain, masterKey(), 1000);
    EXPECT_EQ(readAll(fixture.body, fixture.headers, encryptedProfile(), 100), plain);
}

TEST(DecryptingReader, DamagedOrReorderedChunksReleaseNoPlaintextOfThatChunk)
{
    const QByteArray plain = patternBytes(2500);
    const EnvelopeFixture fixture = chunkedEnvelope(plain, masterKey(), 1000);
    QByteArray swapped = fixture.body;
    // Both halves of the swap are read from fixture.body, because the first replace has already
    // overwritten swapped. Each chunk stays intact, so only its position can give the damage away.
    swapped.replace(0, 1016, fixture.body.mid(1016, 1016));
    swapped.replace(1016, 1016, fixture.body.first(1016));
    QByteArray flipped = fixture.body;
    // Byte 1500 lies in the second sealed chunk, which covers 1016 to 2031, so at most the first
    // 1000 plain bytes may come out.
    flipped[1500] = char(flipped[1500] ^ 1);

    for (const QByteArray& body : {swapped, flipped}) {
        DecryptingReader reader(withLength(fixture.headers, body.size()), encryptedProfile().contentKeys(), {});
        QByteArray out;
        // Either call may notice the damage, so both stand inside the expectation.
        EXPECT_THROW(
            {
                reader.push(body, out);
                reader.finish(out);
            },
            EnvelopeAuthenticationError);
        EXPECT_TRUE(plain.startsWith(out)) << "only authenticated chunks before the damage";
        EXPECT_LT(out.size(), 2000);
    }
}

TEST(DecryptingReader, WholeObjectEnvelopeStreamsOrDecryptsInOnePieceAndChecksTheTag)
{
    const QByteArray plain = patternBytes(70000);
    const EnvelopeFixture fixture = wholeObjectEnvelope(plain, masterKey());
    // Limit 0 puts the 70000 bytes over the in-memory limit, so they are streamed, and the largest
    // limit has them decrypted in one piece. Both ways must give the same results. A streamed body
    // can be verified only at its end, so its plaintext must not be relied on before finish has
    // returned.
    for (qint64 limit : {qint64(0), std::numeric_limits<qint64>::max()}) {
        EXPECT_EQ(readAll(fixture.body, fixture.headers, encryptedProfile(), 333, {.wholeObjectInMemoryLimit = limit}),
                  plain);
        QByteArray damagedTag = fixture.body;
        damagedTag[damagedTag.size() - 1] = char(damagedTag.back() ^ 0x80);
        EXPECT_THROW(readAll(damagedTag, fixture.headers, encryptedProfile(), 333, {.wholeObjectInMemoryLimit = limit}),
                     EnvelopeAuthenticationError);
        // 10 bytes cannot hold the 16-byte tag. This has to end as an authentication error and not
        // as an empty result.
        EXPECT_THROW(readAll(fixture.body.first(10), fixture.headers, encryptedProfile(), 3,
                             {.wholeObjectInMemoryLimit = limit}),
                     EnvelopeAuthenticationError)
            << "shorter than a tag";
    }
    // An empty plaintext is the tag alone.
    const EnvelopeFixture empty = wholeObjectEnvelope({}, masterKey());
    EXPECT_EQ(empty.body.size(), 16);
    EXPECT_TRUE(readAll(empty.body, empty.headers, encryptedProfile(), 5).isEmpty());
}

TEST(DecryptingReader, EnvelopeMetadataIsCheckedBeforeUse)
{
    const EnvelopeFixture chunked = chunkedEnvelope(patternBytes(10), masterKey(), 1000);
    const EnvelopeFixture whole = wholeObjectEnvelope(patternBytes(10), masterKey());
    struct Case {
        const char* what;
        QMap<QString, QString> headers;
    };
    // Both lambdas return a changed copy. Each case therefore differs from a valid set of headers
    // in one entry, and that entry alone can cause the refusal.
    auto with = [](QMap<QString, QString> headers, const char* name, const QString& value) {
        headers.insert(QLatin1String(name), value);
        return headers;
    };
    auto without = [](QMap<QString, QString> headers, const char* name) {
        headers.remove(QLatin1String(name));
        return headers;
    };
    // "0x10" would be 16 if a prefix were accepted, and 99999999999 does not fit 32 bits.
    const QList<Case> cases = {
        {"prefix of 8 bytes", with(chunked.headers, "x-amz-meta-iv", QString::fromLatin1(QByteArray(8, 'p').toBase64()))},
        {"nonce of 16 bytes", with(whole.headers, "x-amz-meta-x-amz-iv", QString::fromLatin1(QByteArray(16, 'n').toBase64()))},
        {"chunk size 0", with(chunked.headers, "x-amz-meta-chunk", QStringLiteral("0"))},
        {"negative chunk size", with(chunked.headers, "x-amz-meta-chunk", QStringLiteral("-5"))},
        {"chunk size not decimal", with(chunked.headers, "x-amz-meta-chunk", QStringLiteral("0x10"))},
        {"huge chunk size", with(chunked.headers, "x-amz-meta-chunk", QStringLiteral("99999999999"))},
        {"no chunk size", without(chunked.headers, "x-amz-meta-chunk")},
    };
    // No body is pushed: the constructor itself must throw. The length of 100 is there so that the
    // missing length, tested below, is not what fails.
    for (const Case& c : cases)
        EXPECT_THROW(DecryptingReader(withLength(c.headers, 100), encryptedProfile().contentKeys(), {}), EnvelopeFormatError) << c.what;

    EXPECT_THROW(DecryptingReader(withLength(chunked.headers, 100), ContentKeys{}, {}), MissingEncryptionKeyError);
    EXPECT_THROW(DecryptingReader(chunked.headers, encryptedProfile().contentKeys(), {}), MissingContentLengthError);
    StorageProfile otherKey = encryptedProfile();
    // A well-formed key of 32 bytes that is simply the wrong one, so the failure comes from
    // unwrapping the data key and not from the key's format.
    otherKey.encryptionKey = SecretBytes(QByteArray(32, 'k').toBase64());
    EXPECT_THROW(DecryptingReader(withLength(whole.headers, 100), otherKey.contentKeys(), {}), KeyUnwrapError);
    // A lone header is no envelope: the body is plain.
    EXPECT_EQ(readAll("plain", without(whole.headers, "x-amz-meta-x-amz-iv"), StorageProfile{}, 2), "plain");
}

} // namespace
