/*
 * Checks the helpers on small inputs with results written out by hand, covering ties, clamped
 * inputs, overlapping copies and counts of zero or less.
 */
#include "engine/detect/image_helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

struct RankCase {
    float score;
    std::array<float, 4> scores;
    std::array<int32_t, 4> ids;
};

TEST(InsertTopScore, PlacesAfterEqualScoresAndDropsTheLast)
{
    // Each case starts from scores 5, 3, 3, 1 with ids 10 to 13 and inserts id 99, so 99 in the
    // expected ids marks where the score landed. Score 1 meets an equal last entry and finds no
    // place.
    const RankCase cases[] = {
        {3.0f, {5, 3, 3, 3}, {10, 11, 12, 99}}, // the 1 drops
        {1.0f, {5, 3, 3, 1}, {10, 11, 12, 13}}, // nothing is lower
        {6.0f, {6, 5, 3, 3}, {99, 10, 11, 12}},
        {2.0f, {5, 3, 3, 2}, {10, 11, 12, 99}},
    };
    for (const RankCase& c : cases) {
        std::array<float, 4> scores = {5, 3, 3, 1};
        std::array<int32_t, 4> ids = {10, 11, 12, 13};
        engine::insertTopScore(4, scores.data(), c.score, ids.data(), 99);
        EXPECT_EQ(scores, c.scores) << "score " << c.score;
        EXPECT_EQ(ids, c.ids) << "score " << c.score;
    }
}

TEST(SineEase, IsAnSCurveLimitedToTheUnitInterval)
{
    // At 0.25 the angle is -45 degrees, and 0.5 - 0.5 * 0.7071 = 0.1464.
    const struct {
        float x, expected;
    } cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.14644661f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {2.0f, 1.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(engine::sineEase(c.x), c.expected, 1e-6f) << c.x;
}

TEST(ByteHelpers, UseTheirOwnArgumentOrders)
{
    std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6};
    // A plain forward byte loop would read its own output here and give 1, 2, 1, 2, 1, 2. The
    // calls that follow go on from this result.
    engine::copyBytes(bytes.data(), bytes.data() + 2, 4); // overlapping, source first
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 1, 2, 3, 4}));
    engine::copyBytes2(bytes.data() + 4, bytes.data(), 2);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{3, 4, 1, 2, 3, 4}));
    engine::fillBytes(9, bytes.data() + 1, 2);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{3, 9, 9, 2, 3, 4}));
    engine::setBytes(bytes.data() + 4, 7, 2);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{3, 9, 9, 2, 7, 7}));
    engine::fillBytes(0, bytes.data(), 0);
    engine::copyBytes(bytes.data() + 1, bytes.data(), -3);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{3, 9, 9, 2, 7, 7}));

    std::vector<int32_t> ints(4, 0);
    engine::fillInts(-5, ints.data() + 1, 2);
    EXPECT_EQ(ints, (std::vector<int32_t>{0, -5, -5, 0}));
}

} // namespace
