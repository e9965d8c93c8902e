/*
 * Checks the engine's generators against the C library's own rand(), drawn afresh for each
 * comparison, so the expected values hold on a platform whose rand() is the additive feedback
 * generator that the engine reproduces. Both engine sequences are process-wide and keep their
 * position from test to test, so every test seeds a sequence before relying on its draws.
 */
#include "engine/detect/random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Gives the first count values after srand(seed). This reseeds the C library's generator but
// leaves the engine's sequences where they are.
std::vector<int> cLibrarySequence(unsigned seed, int count)
{
    std::srand(seed);
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back(std::rand());
    return values;
}

TEST(EngineRandom, FollowsTheCLibrarySequenceFromASeed)
{
    const std::vector<int> expected = cLibrarySequence(1234, 8);
    engine::engineSeed(1234);
    for (int v : expected)
        EXPECT_EQ(engine::engineRand(), v);
    engine::seedRand(1234);
    EXPECT_EQ(engine::randInt(), expected[0]);
}

TEST(EngineRandom, FillsTheCLibrarySequenceForEverySeed)
{
    // Zero, which the C library takes as 1, and seeds at the top of the
    // signed and unsigned ranges; long runs go round the state many times.
    for (const unsigned seed : {0u, 1u, 7u, 0x7FFFFFFFu, 0x80000005u, 0xFFFFFFFFu}) {
        // One draw, a long run, one draw: single draws and runs take turns.
        const std::vector<int> expected = cLibrarySequence(seed, 5000);
        engine::engineSeed(seed);
        std::vector<int32_t> run(expected.size() - 2);
        EXPECT_EQ(engine::engineRand(), expected[0]) << seed;
        // The 4998 draws span several 512-word runs, and 512 = 170 * 3 + 2, so both the
        // three-at-a-time loop and the loop for the remainder are used. The single draw before
        // makes the fill start from a moved position, and the one after shows that the state was
        // stored back correctly.
        engine::engineRandFill(run.data(), run.size());
        EXPECT_EQ(std::vector<int>(run.begin(), run.end()), std::vector<int>(expected.begin() + 1, expected.end() - 1))
            << seed;
        EXPECT_EQ(engine::engineRand(), expected.back()) << seed;
    }
}

TEST(EngineRandom, FillsRunsOfTheSequenceUndisturbedByOtherDraws)
{
    const std::vector<int> expected = cLibrarySequence(2024, 300);
    engine::engineSeed(2024);
    std::vector<int32_t> run(299);
    EXPECT_EQ(engine::engineRand(), expected[0]);
    std::srand(5); // other code's use of the C library's generator
    (void)std::rand();
    (void)random();
    engine::engineRandFill(run.data(), run.size());
    EXPECT_EQ(std::vector<int>(run.begin(), run.end()), std::vector<int>(expected.begin() + 1, expected.end()));
}

TEST(EngineRandom, UnitAndSignedUseTheLow16BitsOfOneDraw)
{
    // Unit and signed draws alternate over one raw sequence, so a call that used more or less than
    // one value would put the following comparisons out of step.
    const std::vector<int> raw = cLibrarySequence(55, 200);
    engine::engineSeed(55);
    for (size_t i = 0; i < raw.size(); i += 2) {
        const float unit = static_cast<float>(raw[i] & 0xFFFF) / 65535.0f;
        EXPECT_EQ(engine::randUnit(), unit);
        const float next = static_cast<float>(raw[i + 1] & 0xFFFF) / 65535.0f;
        EXPECT_EQ(engine::randSigned(), (next - 0.5f) * 2.0f);
    }
}

// Both ends are included: low bits of 0 give 0 and -1, and low bits of 65535 give 1 in both
// ranges.
TEST(EngineRandom, RangesHoldOverManyDraws)
{
    engine::engineSeed(7);
    for (int i = 0; i < 10000; ++i) {
        const float u = engine::randUnit();
        const float s = engine::randSigned();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
        ASSERT_GE(s, -1.0f);
        ASSERT_LE(s, 1.0f);
    }
}

TEST(EngineRandom, ClockReseedsTakeTheClocksWholeSecondsOrTheFixedSeed)
{
    engine::engineSeedFromClock(1234.99);
    EXPECT_EQ(engine::engineRand(), cLibrarySequence(1234, 1)[0]);

    engine::engineFixClockSeed(99u);
    engine::engineSeedFromClock(1234.0);
    const int first = engine::engineRand();
    // Moves the sequence on, so that the next check can match only if the reseed really restarts
    // it.
    engine::engineRand();
    engine::engineSeedFromClock(5678.0);
    EXPECT_EQ(engine::engineRand(), first);
    EXPECT_EQ(first, cLibrarySequence(99, 1)[0]);
    // The fixed seed is process-wide and would otherwise replace the clock in later tests.
    engine::engineFixClockSeed(std::nullopt);
}

TEST(EngineRandom, TheAnimationsSequenceAndTheEnginesDrawApart)
{
    // Each is the C library's sequence of its own seed, whatever the other
    // draws or seeds meanwhile.
    const std::vector<int> engineDraws = cLibrarySequence(5, 9);
    // One value more than the loop uses, kept to show that reseeding the engine leaves the
    // animation at its fifth draw.
    const std::vector<int> animationDraws = cLibrarySequence(9, 5);
    engine::engineSeed(5);
    engine::animationSeed(9);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(engine::animationRand(), animationDraws[i]) << i;
        EXPECT_EQ(engine::engineRand(), engineDraws[2 * i]) << i;
        EXPECT_EQ(engine::engineRand(), engineDraws[2 * i + 1]) << i;
    }
    engine::engineSeed(31);
    EXPECT_EQ(engine::animationRand(), animationDraws[4]);
    engine::animationSeed(31);
    EXPECT_EQ(engine::engineRand(), cLibrarySequence(31, 1)[0]);
}

} // namespace
