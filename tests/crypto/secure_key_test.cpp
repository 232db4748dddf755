/*
 * Checks that SecureKey copies key bytes and zeroes their source, stays one live key when moved,
 * and is freed on release, with the static liveCount showing how many keys exist at each step.
 */
#include "crypto/secure_key.h"

#include <array>
#include <gtest/gtest.h>

TEST(SecureKey, CopiesAndWipesTheSourceAndFreesOnRelease) {
    // Later counts are compared with this one, so keys already alive elsewhere do not matter.
    const int before = SecureKey::liveCount();
    std::array<unsigned char, 32> source{};
    source.fill(0xab);
    {
        SecureKey key = SecureKey::copyAndWipe(source);
        EXPECT_EQ(SecureKey::liveCount(), before + 1);
        EXPECT_TRUE(std::all_of(source.begin(), source.end(), [](unsigned char b) { return b == 0; }));
        key.read([](auto bytes) { EXPECT_EQ(bytes[0], 0xab); });

        SecureKey moved = std::move(key);
        EXPECT_TRUE(key.isNull());
        EXPECT_EQ(SecureKey::liveCount(), before + 1);
        moved.release();
        EXPECT_TRUE(moved.isNull());
    }
    EXPECT_EQ(SecureKey::liveCount(), before);
}

TEST(SecureKey, WrongLengthIsRefusedAndStillWiped) {
    std::array<unsigned char, 31> shortSource{};
    shortSource.fill(7);
    EXPECT_THROW(SecureKey::copyAndWipe(shortSource), std::invalid_argument);
    EXPECT_EQ(shortSource[0], 0);
}
