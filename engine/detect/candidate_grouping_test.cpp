/*
 * Checks the clustering, suppression and sorting passes on small hand-made lists. Each test builds
 * its list with listOf, runs one pass on it in place and reads the result back from the same list.
 * Slots from candidateCount on are no longer part of the result, so the tests of grouping and
 * suppression assert the count before they read a slot.
 */
#include "engine/detect/candidate_grouping.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using engine::CandidateList;

// One detection as a test writes it; angle ends up in the candidate's auxiliary word.
struct Candidate {
    float cx, cy;
    int32_t width;
    float score;
    int32_t angle;
};

// A face list (branch angles 0, 20, -20) holding the candidates; each
// rectangle is the square of the candidate's width centred on its centre.
std::unique_ptr<CandidateList> listOf(const std::vector<Candidate>& candidates, int32_t branches = 3)
{
    auto list = std::make_unique<CandidateList>();
    list->branchCount = branches;
    list->branchAngles[0] = 0;
    list->branchAngles[1] = 20;
    list->branchAngles[2] = -20;
    for (const Candidate& c : candidates) {
        const int32_t n = list->candidateCount++;
        list->centres[n][0] = c.cx;
        list->centres[n][1] = c.cy;
        // Both steps drop fractions: a width of 51 around centre 100 gives a left edge of 100 - 25
        // = 75.
        list->rects[n][0] = static_cast<int32_t>(c.cx) - c.width / 2;
        list->rects[n][1] = static_cast<int32_t>(c.cy) - c.width / 2;
        list->rects[n][2] = c.width;
        list->rects[n][3] = c.width;
        list->scores[n] = c.score;
        list->auxValues[n] = c.angle;
    }
    return list;
}

TEST(GroupCandidates, JoinsOnlyWithinTheStrictTolerances)
{
    // The first candidate, centre (100, 100) and width 100, is the reference of every case. In
    // float, 20 / 100 rounds to exactly 0.2f and so fails the strict comparison; worked out in
    // double it would fall just below 0.2f and join. 50 / 100 is exactly 0.5, the limit for the
    // width.
    const struct {
        const char* name;
        Candidate second;
        int32_t groups;
    } cases[] = {
        {"19 px apart in x", {119, 100, 100, 1, 0}, 1},
        {"20 px apart in x", {120, 100, 100, 1, 0}, 2},
        {"19 px apart in y", {100, 81, 100, 1, 0}, 1},
        {"20 px apart in y", {100, 80, 100, 1, 0}, 2},
        {"width 149", {100, 100, 149, 1, 0}, 1},
        {"width 150", {100, 100, 150, 1, 0}, 2},
        {"width 51", {100, 100, 51, 1, 0}, 1},
        {"width 50", {100, 100, 50, 1, 0}, 2},
    };
    for (const auto& c : cases) {
        for (bool flat : {false, true}) {
            auto list = listOf({{100, 100, 100, 1, 0}, c.second}, flat ? 0 : 3);
            if (flat)
                engine::groupCandidatesFlat(*list, 0.2f, 0.5f);
            else
                engine::groupCandidates(*list, 0.2f, 0.5f);
            EXPECT_EQ(list->candidateCount, c.groups) << c.name << (flat ? " (flat)" : "");
        }
    }
}

TEST(GroupCandidates, GroupsAreTheMembersMeansWithTheScoreWeightedAngle)
{
    // Two upright candidates of score 1 and one tilted by 20 of score 2.
    auto list = listOf({{100, 100, 100, 1, 0}, {110, 104, 104, 1, 0}, {90, 96, 96, 2, 20}});
    engine::groupCandidates(*list, 0.2f, 0.5f);
    ASSERT_EQ(list->candidateCount, 1);
    // The branch sums are 1 + 1 for angle 0 and 2 for angle 20, together 4.
    EXPECT_EQ(list->scores[0], 4.0f);
    EXPECT_EQ(list->auxValues[0], 10); // (0 + 0 + 2 x 20) / 4
    EXPECT_FLOAT_EQ(list->centres[0][0], 100.0f);
    EXPECT_FLOAT_EQ(list->centres[0][1], 100.0f);
    // Rectangles (50, 50, 100), (58, 52, 104), (42, 48, 96): means, truncated.
    EXPECT_EQ(std::vector<int32_t>(list->rects[0], list->rects[0] + 4), (std::vector<int32_t>{50, 50, 100, 100}));

    // The flat variant sums the scores and leaves the auxiliary words alone.
    auto flat = listOf({{100, 100, 100, 1, 7}, {110, 104, 104, 2, 8}}, 0);
    engine::groupCandidatesFlat(*flat, 0.2f, 0.5f);
    ASSERT_EQ(flat->candidateCount, 1);
    EXPECT_EQ(flat->scores[0], 3.0f);
    // The group stays in its first member's slot, so that member's word 7 remains and the second's
    // 8 is gone.
    EXPECT_EQ(flat->auxValues[0], 7);
    EXPECT_FLOAT_EQ(flat->centres[0][0], 105.0f);
}

TEST(GroupCandidates, TheThirtyFirstObjectIsDropped)
{
    std::vector<Candidate> candidates;
    // Neighbours lie 50 / 20 = 2.5 widths apart, far over the tolerance of 0.2, so each one needs
    // a group of its own.
    for (int32_t k = 0; k < 31; ++k)
        candidates.push_back({100.0f + 50.0f * k, 100, 20, 1.0f + k, 0});
    candidates.push_back({101, 100, 20, 5, 0}); // joins the first object
    auto list = listOf(candidates);
    engine::groupCandidates(*list, 0.2f, 0.5f);
    ASSERT_EQ(list->candidateCount, 30);
    // 1 + 5: a full set of groups still takes in members, and only opening a new group is refused.
    EXPECT_EQ(list->scores[0], 6.0f);
    // The last group is the object with k = 29 at 1550; the one at 1600 came when all 30 groups
    // existed.
    EXPECT_FLOAT_EQ(list->centres[29][0], 100.0f + 50.0f * 29);
}

TEST(SuppressOverlaps, ALaterBetterCandidateTakesTheEarlierSlot)
{
    // 0 and 2 overlap (20 / 100 < 0.5); 1 lies apart.
    auto list = listOf({{100, 100, 100, 1, 0}, {300, 100, 100, 5, 20}, {120, 100, 100, 3, -20}});
    engine::suppressOverlaps(*list, 0.5f, 1.0f);
    ASSERT_EQ(list->candidateCount, 2);
    // Score, angle and centre must all come from candidate 2, which shows that the whole candidate
    // was copied over slot 0.
    EXPECT_EQ(list->scores[0], 3.0f);
    EXPECT_EQ(list->auxValues[0], -20);
    EXPECT_EQ(list->centres[0][0], 120.0f);
    // Candidate 1 stays second despite the highest score, as suppression keeps list order and does
    // not sort.
    EXPECT_EQ(list->scores[1], 5.0f);

    auto flat = listOf({{100, 100, 100, 1, 0}, {300, 100, 100, 5, 20}, {120, 100, 100, 3, -20}});
    engine::suppressOverlapsFlat(*flat, 0.5f, 1.0f);
    ASSERT_EQ(flat->candidateCount, 2);
    // Candidate 2 scores 3 against 1 and is still the one removed.
    EXPECT_EQ(flat->scores[0], 1.0f);
    EXPECT_EQ(flat->centres[0][0], 100.0f);
}

TEST(SortCandidates, OrdersByScoreAndKeepsTiesInOrder)
{
    auto list = listOf({{10, 0, 10, 1, 0}, {20, 0, 10, 3, 0}, {30, 0, 10, 3, 0}, {40, 0, 10, 2, 0}});
    engine::sortCandidates(*list);
    // The centres tell the two candidates of score 3 apart and show that they move together with
    // their scores.
    std::vector<float> scores, xs;
    for (int32_t n = 0; n < list->candidateCount; ++n) {
        scores.push_back(list->scores[n]);
        xs.push_back(list->centres[n][0]);
    }
    EXPECT_EQ(scores, (std::vector<float>{3, 3, 2, 1}));
    EXPECT_EQ(xs, (std::vector<float>{20, 30, 40, 10}));
}

} // namespace
