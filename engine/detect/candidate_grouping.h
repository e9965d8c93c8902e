#pragma once

#include "engine/detect/cascade.h"

#include <cstdint>

// Turning a scan's overlapping detections into one candidate per object:
// clustering into groups, suppression of groups that still overlap, and
// ordering by score. Every pass works in place on a CandidateList and
// allocates nothing.
namespace engine {

constexpr int32_t kMaxGroups = 30;

// Clusters the list in order into at most kMaxGroups groups. A candidate
// joins the first group whose reference (its first member's centre and
// width w) has |cx - refx| / w < a, |cy - refy| / w < a and
// |width - w| / w < b; otherwise it opens a group, or is dropped when all
// groups exist. Each group becomes one candidate: centre and rectangle the
// members' means, score the sum of the branch score sums, angle the
// score-weighted mean of the branch angles (truncated; the raw sum when the
// score is not positive, 0 without branches).
void groupCandidates(CandidateList& list, float a, float b);

// The same clustering for lists without branches: score the members' sum;
// auxiliary words are left as they are.
void groupCandidatesFlat(CandidateList& list, float a, float b);

// For each candidate i still kept, every later candidate j (kept or not)
// with |cx_j - cx_i| / w_i < a, |cy_j - cy_i| / w_i < a and
// |w_i - w_j| / w_i < b is removed; when j scores higher it is first copied
// over slot i. The kept candidates close up in order.
void suppressOverlaps(CandidateList& list, float a, float b);

// The same, but the earlier candidate always survives unchanged.
void suppressOverlapsFlat(CandidateList& list, float a, float b);

// Orders the candidates by descending score; equal scores keep their order.
void sortCandidates(CandidateList& list);

// Groups a list of detections of one object (groupCandidates when the list
// has branches, groupCandidatesFlat otherwise, both with the position
// tolerance 0.2 and the size tolerance 0.5) and keeps the group with the
// greatest score, the first of equal ones, as the list's only candidate. An
// empty list stays empty.
void keepBestGroup(CandidateList& list);

// The grouping of keepBestGroup without the choice: every group stays a
// candidate. returns: the index of the group keepBestGroup would keep, or
// -1 for an empty list.
int32_t groupForBest(CandidateList& list);

// Makes group g the list's only candidate.
void keepGroup(CandidateList& list, int32_t g);

// Copies count, orientation, mirror flag, classifier 0, search area, branch
// count, branch angles and the candidates; classifiers 1 to 3 are not copied.
void copyCandidateList(CandidateList& dst, const CandidateList& src);

// Copies candidate n over candidate i (rectangle, score, centre, auxiliary word).
void moveCandidate(CandidateList& list, int32_t i, int32_t n);
void copyCandidate(CandidateList& dst, int32_t i, const CandidateList& src, int32_t n);

} // namespace engine
