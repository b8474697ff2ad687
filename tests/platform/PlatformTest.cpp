#include "platform/Platform.h"
#include "platform/SecureRandom.h"

#include <gtest/gtest.h>

using namespace tessary;

TEST(Platform, posesAsAnotherPlatformUntilReset)
{
    EXPECT_TRUE(Platform::isLinux());
    EXPECT_TRUE(isDesktopPlatform());
    Platform::overrideForTesting(PlatformKind::Android);
    EXPECT_FALSE(isDesktopPlatform());
    EXPECT_TRUE(Platform::isMobile());
    EXPECT_EQ(Platform::name(), "android");
    Platform::resetOverride();
    EXPECT_EQ(Platform::name(), "linux");
}

TEST(SecureRandom, drawsFreshBytesEveryCall)
{
    const QByteArray a = SecureRandom::bytes(24);
    const QByteArray b = SecureRandom::bytes(24);
    EXPECT_EQ(a.size(), 24);
    EXPECT_NE(a, b);
    EXPECT_TRUE(SecureRandom::bytes(0).isEmpty());
}
