/*
 * Reduces a CandidateList in place, either by merging nearby candidates into groups with mean
 * positions or by dropping those that overlap an earlier one. Both ways share one closeness test,
 * withinTolerance. Grouping first gathers sums in Group records on the stack and then overwrites
 * the front of the list with the results; groupForBest and keepBestGroup build on that. Sorting
 * and the copy helpers move whole candidates, so a rectangle, centre, score and auxiliary value
 * stay together.
 */
#include "engine/detect/candidate_grouping.h"

#include "engine/detect/rgba_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Working memory of one group: its reference (first member), running sums
// and the per-branch (or, without branches, the single) score bookkeeping.
struct Group {
    // The reference stays that of the first member and does not follow the mean, so grouping
    // depends on the order of the list.
    float refX, refY, refWidth;
    float centreSum[2];
    float rectSum[4];
    int32_t members;
    float scoreSum;
    float branchScores[kMaxBranches];
    int32_t branchMembers[kMaxBranches];
};

// True when candidate c of list lies within the tolerances of a reference
// centre (x, y) and width w.
inline bool withinTolerance(const CandidateList& list, int32_t c, float x, float y, float w, float a, float b)
{
    // Differences are relative to the reference width: with w = 100, a = 0.2 and b = 0.5, a centre
    // must be less than 20 away on each axis and the width between 50 and 150, both ends excluded.
    // A reference of width 0 matches nothing, because the quotients are infinite or NaN.
    const float width = static_cast<float>(list.rects[c][2]);
    return std::fabs(list.centres[c][0] - x) / w < a && std::fabs(list.centres[c][1] - y) / w < a &&
        std::fabs(width - w) / w < b;
}

// Branch of the list whose angle equals the candidate's, or -1.
int32_t branchOf(const CandidateList& list, int32_t branches, int32_t c)
{
    for (int32_t k = 0; k < branches; ++k)
        if (list.branchAngles[k] == list.auxValues[c])
            return k;
    // The candidate still counts in its group's means and scoreSum, but adds to no branch score.
    return -1;
}

void openGroup(Group& g, const CandidateList& list, int32_t c)
{
    // Clears the sums too. The opening candidate is not counted here; cluster passes it to
    // addMember next, so a group in use has at least one member and storeMeans can divide.
    std::memset(&g, 0, sizeof g);
    g.refX = list.centres[c][0];
    g.refY = list.centres[c][1];
    g.refWidth = static_cast<float>(list.rects[c][2]);
}

void addMember(Group& g, const CandidateList& list, int32_t c, int32_t branch)
{
    g.centreSum[0] += list.centres[c][0];
    g.centreSum[1] += list.centres[c][1];
    for (int32_t k = 0; k < 4; ++k)
        g.rectSum[k] += static_cast<float>(list.rects[c][k]);
    ++g.members;
    g.scoreSum += list.scores[c];
    if (branch >= 0) {
        g.branchScores[branch] += list.scores[c];
        ++g.branchMembers[branch];
    }
}

// Clusters list into groups (see groupCandidates); returns the group count.
int32_t cluster(const CandidateList& list, float a, float b, int32_t branches, Group (&groups)[kMaxGroups])
{
    int32_t count = 0;
    for (int32_t c = 0; c < list.candidateCount; ++c) {
        int32_t g = 0;
        // Takes the first group that fits, not the nearest.
        while (g < count && !withinTolerance(list, c, groups[g].refX, groups[g].refY, groups[g].refWidth, a, b))
            ++g;
        if (g == count) {
            // With all groups in use, a candidate that fits none is dropped, but the loop goes on
            // because later ones may still join a group.
            if (count == kMaxGroups)
                continue;
            openGroup(groups[count++], list, c);
        }
        addMember(groups[g], list, c, branchOf(list, branches, c));
    }
    return count;
}

// Writes group g as candidate g of list: the members' mean centre and
// rectangle.
void storeMeans(CandidateList& list, int32_t g, const Group& group)
{
    // Overwriting slot g is fine only because cluster has finished reading the list. Rectangle
    // means are truncated: widths 40 and 41 give 40.
    const float members = static_cast<float>(group.members);
    list.centres[g][0] = group.centreSum[0] / members;
    list.centres[g][1] = group.centreSum[1] / members;
    for (int32_t k = 0; k < 4; ++k)
        list.rects[g][k] = static_cast<int32_t>(group.rectSum[k] / members);
}

// Each surviving candidate removes the later ones close to it. With betterTakesSlot a
// higher-scoring one replaces the survivor in its slot; otherwise the earlier one wins whatever
// its score, so the list order matters.
void suppress(CandidateList& list, float a, float b, bool betterTakesSlot)
{
    bool kept[kMaxCandidates];
    const int32_t count = std::clamp(list.candidateCount, 0, kMaxCandidates);
    std::fill(kept, kept + count, true);
    for (int32_t i = 0; i < count; ++i) {
        if (!kept[i])
            continue;
        for (int32_t j = i + 1; j < count; ++j) {
            // Read again for each j, since a better candidate may have moved into slot i and later
            // ones are then compared with that one.
            const float w = static_cast<float>(list.rects[i][2]);
            if (!withinTolerance(list, j, list.centres[i][0], list.centres[i][1], w, a, b))
                continue;
            kept[j] = false;
            if (betterTakesSlot && list.scores[j] > list.scores[i])
                moveCandidate(list, i, j);
        }
    }
    // Closes the gaps in order. n never passes i, so no candidate is overwritten before it is
    // read: with slots 0 and 2 kept, slot 2 moves to 1 and the count becomes 2.
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i)
        if (kept[i])
            moveCandidate(list, n++, i);
    list.candidateCount = n;
}

} // namespace

void groupCandidates(CandidateList& list, float a, float b)
{
    const int32_t branches = std::clamp(list.branchCount, 0, kMaxBranches);
    Group groups[kMaxGroups];
    const int32_t count = cluster(list, a, b, branches, groups);
    for (int32_t g = 0; g < count; ++g) {
        storeMeans(list, g, groups[g]);
        float score = 0.0f;
        float weighted = 0.0f;
        for (int32_t k = 0; k < branches; ++k) {
            score += groups[g].branchScores[k];
            weighted += groups[g].branchScores[k] * static_cast<float>(list.branchAngles[k]);
        }
        // The score sums only members whose angle matched a branch. The new auxiliary value is the
        // score-weighted mean angle: scores 3 at angle 0 and 1 at angle 30 give 30 / 4, truncated
        // to 7. Without a positive score the division is skipped.
        list.scores[g] = score;
        list.auxValues[g] = score > 0.0f ? static_cast<int32_t>(weighted / score) : static_cast<int32_t>(weighted);
    }
    list.candidateCount = count;
}

void groupCandidatesFlat(CandidateList& list, float a, float b)
{
    Group groups[kMaxGroups];
    // Passing 0 branches makes branchOf return -1, so the plain score sum is used.
    const int32_t count = cluster(list, a, b, 0, groups);
    for (int32_t g = 0; g < count; ++g) {
        storeMeans(list, g, groups[g]);
        list.scores[g] = groups[g].scoreSum;
    }
    list.candidateCount = count;
}

void keepBestGroup(CandidateList& list)
{
    const int32_t best = groupForBest(list);
    if (best >= 0)
        keepGroup(list, best);
}

// Regroups the list as a side effect; the returned index refers to the grouped list. An empty list
// gives -1, and equal scores go to the lower index.
int32_t groupForBest(CandidateList& list)
{
    constexpr float kPositionTolerance = 0.2f;
    constexpr float kSizeTolerance = 0.5f;
    if (list.candidateCount <= 0)
        return -1;
    if (list.branchCount >= 1)
        groupCandidates(list, kPositionTolerance, kSizeTolerance);
    else
        groupCandidatesFlat(list, kPositionTolerance, kSizeTolerance);
    int32_t best = 0;
    for (int32_t g = 1; g < list.candidateCount; ++g)
        if (list.scores[g] > list.scores[best])
            best = g;
    return best;
}

// Needs a valid index, so the -1 of groupForBest must be filtered out first, as keepBestGroup
// does.
void keepGroup(CandidateList& list, int32_t g)
{
    moveCandidate(list, 0, g);
    list.candidateCount = 1;
}

void suppressOverlaps(CandidateList& list, float a, float b)
{
    suppress(list, a, b, true);
}

void suppressOverlapsFlat(CandidateList& list, float a, float b)
{
    suppress(list, a, b, false);
}

void sortCandidates(CandidateList& list)
{
    const int32_t count = std::clamp(list.candidateCount, 0, kMaxCandidates);
    float keys[kMaxCandidates];
    int32_t order[kMaxCandidates];
    for (int32_t i = 0; i < count; ++i) {
        keys[i] = list.scores[i];
        order[i] = i;
    }
    sortDescending(count, keys, order);
    // Reordering needs a full copy as its source, since writing slot i in place could destroy a
    // candidate that a later slot still needs.
    CandidateList before;
    copyCandidateList(before, list);
    for (int32_t i = 0; i < count; ++i)
        copyCandidate(list, i, before, order[i]);
}

void copyCandidateList(CandidateList& dst, const CandidateList& src)
{
    dst.candidateCount = src.candidateCount;
    dst.orientation = src.orientation;
    dst.mirror = src.mirror;
    // Of the classifiers only this entry is copied, and below only the candidates in use; the rest
    // of dst keeps its old contents.
    dst.listClassifiers[kListBranch0] = src.listClassifiers[kListBranch0];
    std::copy(src.listArea, src.listArea + 4, dst.listArea);
    dst.branchCount = src.branchCount;
    std::copy(src.branchAngles, src.branchAngles + kMaxBranches, dst.branchAngles);
    const int32_t count = std::clamp(src.candidateCount, 0, kMaxCandidates);
    for (int32_t i = 0; i < count; ++i)
        copyCandidate(dst, i, src, i);
}

void moveCandidate(CandidateList& list, int32_t i, int32_t n)
{
    copyCandidate(list, i, list, n);
}

void copyCandidate(CandidateList& dst, int32_t i, const CandidateList& src, int32_t n)
{
    // Besides saving work, this keeps std::copy from being called with a destination inside its
    // own source range, which it does not allow.
    if (&dst == &src && i == n)
        return;
    std::copy(src.rects[n], src.rects[n] + 4, dst.rects[i]);
    dst.scores[i] = src.scores[n];
    dst.centres[i][0] = src.centres[n][0];
    dst.centres[i][1] = src.centres[n][1];
    dst.auxValues[i] = src.auxValues[n];
}

} // namespace engine
