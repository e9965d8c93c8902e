/*
 * Finds the smaller parts of each kept face by scanning part classifiers over a texture cut along
 * the eye line, driven by one table row per part. For each face, a search derives window sizes
 * from the eye distance, places an area relative to parts found earlier, scans it and normally
 * keeps the best hit. Results are found in texture pixels, then mapped to the image and stored in
 * partResults; later searches turn them back into texture points. That makes the order of searches
 * matter: a part's anchors must be searched and mapped before it. The recogniser object carries
 * the shared state, including the current texture and window sizes.
 */
#include "engine/detect/face_parts.h"

#include "engine/detect/candidate_grouping.h"
#include "engine/detect/face_attributes.h"
#include "engine/detect/face_recognizer.h"
#include "engine/detect/face_textures.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace engine {

namespace {

// The unit of a face's part windows and areas: the eye distance times
// these two factors, in this order.
constexpr double kUnitFactor = 2.1;
constexpr double kUnitShare = 0.9;
// Fills the slots of a row without branches. It is not a valid index, and preparePartList reads
// slots 1 and 2 only when the row has branches.
constexpr int32_t kNoSlot = -1;
// Rows with fewer factors leave the rest of the array at zero; loops stop at factorCount, so those
// zeros are not used as window sizes.
constexpr int32_t kMaxPartFactors = 5;

// Where a part's search area is placed.
enum class Anchor {
    FaceTop,  // fractions of the face width around the face classifier's point below its centre
    FaceNose, // fractions of the face width around the nose point of the face classifier
    Eye,      // the eye of the list's side
    Nose,
    Mouth,
    Eyebrow,     // the eyebrow of the list's side
    EyeAndNose,  // (eye.x, 0.2 nose.y + 0.8 eye.y)
    NoseAndEye,  // (nose.x, 0.75 nose.y + 0.25 eye.y)
    EyeMidpoint, // the mean of the two eyes
};

// What limits a part's area after it is placed.
enum class Limit {
    None,
    EyelidTop, // the upper eyelid (eyescale1) of the list's side raises the area's start
    Chin,      // ends below the mouth, starts no lower than the picture's bottom edge
};

// One part search. Slots are those of the list's classifiers 0, 1 (trunk)
// and 2; the window factors are multiplied by the classifier's window width
// and divided by windowBase when that is not 0. Anchor offsets are in units:
// dx points outward (toward larger x on side 0, smaller x on side 1), dy
// toward the forehead.
struct PartSpec {
    int32_t group;
    int32_t slots[3];
    // 0 means a plain cascade using slot 0 alone; 1 or more means a tree, which needs all three
    // slots filled.
    int32_t branches;
    // 1 gives each face two lists, stored at 2 * face + side; 0 gives one list, stored at the
    // face's own index.
    int32_t paired;
    // Window widths as fractions of the unit, before the windowBase correction is applied.
    float factors[kMaxPartFactors];
    int32_t factorCount;
    // With a base, the scan's magnification no longer depends on the classifier's window width:
    // factor 0.25 with base 20 makes one window pixel cover 0.25 / 20 of a unit, whatever the
    // window measures.
    float windowBase;
    // Distance from the anchor back to the start in x and y, then width and height. {0.15, 0.2,
    // 0.3, 0.4} is centred on the anchor, while a second value of 0 starts the area at the
    // anchor's row and extends it toward the forehead.
    float area[4];
    Anchor anchor;
    float dx, dy;
    Limit limit;
};

constexpr int32_t kLipBranches = 2;
// Entry k belongs to branch k, so the order must match the slots in the lip rows: the closed
// classifier is branch 0, the open one branch 1.
constexpr int32_t kLipBranchAngles[kLipBranches] = {kLipClosedAngle, kLipOpenAngle};

// The parts, in group order from kMouthGroup.
constexpr PartSpec kPartSpecs[] = {
    {kMouthGroup, {kMouthRectSlot, kNoSlot, kNoSlot}, 0, 0, {0.6f, 0.5f, 0.4f, 0.3f, 0.2f}, 5, 0,
        {0.15f, 0.2f, 0.3f, 0.4f}, Anchor::FaceTop, 0, 0, Limit::None},
    {kNoseGroup, {kNoseRectSlot, kNoSlot, kNoSlot}, 0, 0, {0.5f, 0.4f, 0.3f, 0.2f}, 4, 0, {0.14f, 0.14f, 0.28f, 0.28f},
        Anchor::FaceNose, 0, 0, Limit::None},
    {kEyebrowGroup, {kEyebrowSlot, kNoSlot, kNoSlot}, 0, 1, {0.4f, 0.35f, 0.3f, 0.25f, 0.2f}, 5, 0,
        {0.1f, 0.0f, 0.2f, 0.3f}, Anchor::Eye, 0, 0.05f, Limit::EyelidTop},
    {kEyeballSize0Group, {kEyeballSize0Slot, kNoSlot, kNoSlot}, 0, 1, {0.3f, 0.25f, 0.2f, 0.15f}, 4, 0,
        {0.08f, 0.05f, 0.16f, 0.1f}, Anchor::Eye, -0.025f, 0, Limit::None},
    {kEyeballSize1Group, {kEyeballSize0Slot + 1, kNoSlot, kNoSlot}, 0, 1, {0.3f, 0.25f, 0.2f, 0.15f}, 4, 0,
        {0.08f, 0.05f, 0.16f, 0.1f}, Anchor::Eye, 0.025f, 0, Limit::None},
    {kEyeScale0Group, {kEyeScale0Slot, kNoSlot, kNoSlot}, 0, 1, {0.25f, 0.2f, 0.15f, 0.1f}, 4, 20.0f,
        {0.08f, 0.075f, 0.16f, 0.15f}, Anchor::Eye, -0.08f, 0, Limit::None},
    {kEyeScale0Group + 1, {kEyeScale0Slot + 1, kNoSlot, kNoSlot}, 0, 1, {0.25f, 0.2f, 0.15f, 0.1f}, 4, 0,
        {0.05f, 0.075f, 0.1f, 0.15f}, Anchor::Eye, 0, 0.03f, Limit::None},
    {kEyeScale0Group + 2, {kEyeScale0Slot + 2, kNoSlot, kNoSlot}, 0, 1, {0.25f, 0.2f, 0.15f, 0.1f}, 4, 20.0f,
        {0.075f, 0.075f, 0.15f, 0.15f}, Anchor::Eye, 0.08f, 0, Limit::None},
    {kEyeScale0Group + 3, {kEyeScale0Slot + 3, kNoSlot, kNoSlot}, 0, 1, {0.25f, 0.2f, 0.15f, 0.1f}, 4, 0,
        {0.05f, 0.075f, 0.1f, 0.15f}, Anchor::Eye, 0, -0.03f, Limit::None},
    {kNoseScaleGroup, {kNoseScaleSlot, kNoSlot, kNoSlot}, 0, 1, {0.6f, 0.5f, 0.4f, 0.3f, 0.2f}, 5, 0,
        {0.15f, 0.0f, 0.3f, 0.2f}, Anchor::Nose, 0.15f, 0, Limit::None},
    {kMouthScale0Group, {kMouthScale0Slot, kNoSlot, kNoSlot}, 0, 1, {0.7f, 0.6f, 0.5f, 0.4f, 0.3f}, 5, 0,
        {0.15f, 0.1f, 0.3f, 0.2f}, Anchor::Mouth, -0.2f, 0, Limit::None},
    {kMouthScale0Group + 1, {kMouthScale0Slot + 1, kNoSlot, kNoSlot}, 0, 0, {0.7f, 0.6f, 0.5f, 0.4f, 0.3f}, 5, 0,
        {0.1f, 0.1f, 0.2f, 0.2f}, Anchor::Mouth, 0, 0.05f, Limit::None},
    {kMouthScale0Group + 2, {kMouthScale0Slot + 2, kNoSlot, kNoSlot}, 0, 0, {0.7f, 0.6f, 0.5f, 0.4f, 0.3f}, 5, 0,
        {0.1f, 0.1f, 0.2f, 0.2f}, Anchor::Mouth, 0, -0.08f, Limit::None},
    {kChinGroup, {kChinSlot, kNoSlot, kNoSlot}, 0, 0, {0.8f, 0.7f, 0.6f, 0.5f, 0.4f}, 5, 0, {0.2f, 0.25f, 0.4f, 0.5f},
        Anchor::Mouth, 0, -0.325f, Limit::Chin},
    {kFaceWidth0Group, {kFaceWidth0Slot, kNoSlot, kNoSlot}, 0, 1, {0.7f, 0.6f, 0.5f, 0.4f, 0.3f}, 5, 0,
        {0.25f, 0.15f, 0.5f, 0.3f}, Anchor::EyeAndNose, 0.3f, 0, Limit::None},
    {kFaceWidth0Group + 1, {kFaceWidth0Slot + 1, kNoSlot, kNoSlot}, 0, 1, {0.7f, 0.6f, 0.5f, 0.4f, 0.3f}, 5, 0,
        {0.3f, 0.1f, 0.6f, 0.2f}, Anchor::NoseAndEye, 0.5f, 0, Limit::None},
    {kFaceWidth0Group + 2, {kFaceWidth0Slot + 2, kNoSlot, kNoSlot}, 0, 1, {0.7f, 0.6f, 0.5f, 0.4f, 0.3f}, 5, 0,
        {0.3f, 0.1f, 0.6f, 0.2f}, Anchor::Mouth, 0.5f, 0, Limit::None},
    {kEyebrowWidthFirstGroup, {kEyebrowWidth0Slot, kNoSlot, kNoSlot}, 0, 1, {0.3f, 0.25f, 0.2f}, 3, 18.0f,
        {0.01f, 0.0f, 0.02f, 0.1f}, Anchor::Eyebrow, 0, -0.01f, Limit::EyelidTop},
    {kEyebrowWidthFirstGroup + 1, {kEyebrowWidth0Slot, kNoSlot, kNoSlot}, 0, 1, {0.3f, 0.25f, 0.2f}, 3, 18.0f,
        {0.01f, 0.0f, 0.02f, 0.1f}, Anchor::Eyebrow, 0.05f, -0.02f, Limit::EyelidTop},
    {kEyebrowWidthFirstGroup + 2, {kEyebrowWidth0Slot, kNoSlot, kNoSlot}, 0, 1, {0.3f, 0.25f, 0.2f}, 3, 18.0f,
        {0.01f, 0.0f, 0.02f, 0.1f}, Anchor::Eyebrow, -0.05f, -0.03f, Limit::EyelidTop},
    {kEyebrowWidthFirstGroup + 3, {kEyebrowWidth1Slot, kNoSlot, kNoSlot}, 0, 1, {0.3f, 0.25f, 0.2f}, 3, 18.0f,
        {0.01f, 0.1f, 0.02f, 0.1f}, Anchor::Eyebrow, 0, 0.01f, Limit::EyelidTop},
    {kEyebrowWidthFirstGroup + 4, {kEyebrowWidth1Slot, kNoSlot, kNoSlot}, 0, 1, {0.3f, 0.25f, 0.2f}, 3, 18.0f,
        {0.01f, 0.15f, 0.02f, 0.15f}, Anchor::Eyebrow, 0.05f, 0.02f, Limit::EyelidTop},
    {kEyebrowWidthFirstGroup + 5, {kEyebrowWidth1Slot, kNoSlot, kNoSlot}, 0, 1, {0.3f, 0.25f, 0.2f}, 3, 18.0f,
        {0.01f, 0.1f, 0.02f, 0.1f}, Anchor::Eyebrow, -0.05f, 0.03f, Limit::EyelidTop},
    {kLipGroup, {kLipCloseSlot, kLipTrunkSlot, kLipOpenSlot}, kLipBranches, 0, {0.6f, 0.5f, 0.4f, 0.3f}, 4, 0,
        {0.15f, 0.2f, 0.3f, 0.4f}, Anchor::FaceTop, 0, 0, Limit::None},
    {kLip1Group, {kLip1CloseSlot, kLip1TrunkSlot, kLip1OpenSlot}, kLipBranches, 0, {0.6f, 0.5f, 0.4f, 0.3f}, 4, 0,
        {0.15f, 0.2f, 0.3f, 0.4f}, Anchor::FaceTop, 0, 0, Limit::None},
    {kNostrilGroup, {kNostrilSlot, kNoSlot, kNoSlot}, 0, 1, {0.6f, 0.5f, 0.4f, 0.3f, 0.2f}, 5, 0,
        {0.15f, 0.08f, 0.3f, 0.2f}, Anchor::Nose, 0.15f, 0, Limit::None},
    {kForeheadGroup, {kForeheadClassifierSlot, kNoSlot, kNoSlot}, 0, 0, {1.2f, 1.0f, 0.8f, 0.6f}, 4, 0,
        {0.2f, 0.25f, 0.4f, 0.5f}, Anchor::EyeMidpoint, 0, 0.55f, Limit::None},
    {kNostrilCaveGroup, {kNostrilCaveSlot, kNoSlot, kNoSlot}, 0, 1, {0.6f, 0.5f, 0.4f, 0.3f, 0.2f}, 5, 0,
        {0.15f, 0.08f, 0.3f, 0.2f}, Anchor::Nose, 0.15f, 0, Limit::None},
};
// One row fewer than there are groups, because group 0 holds the eyes and has no row here.
static_assert(sizeof kPartSpecs / sizeof kPartSpecs[0] == kPartGroupCount - 1);

// Checked at compile time: row i must hold group i + 1. A row inserted out of place would
// otherwise make partSpec() return another part's settings.
constexpr bool inGroupOrder()
{
    for (int32_t i = 0; i < kPartGroupCount - 1; ++i)
        if (kPartSpecs[i].group != kMouthGroup + i)
            return false;
    return true;
}
static_assert(inGroupOrder(), "partSpec() finds a group's row by its number");

// Needs a group from kMouthGroup up to kPartGroupCount - 1, which isPartGroup() tests. The chin,
// group 14, reads row 13.
const PartSpec& partSpec(int32_t group)
{
    return kPartSpecs[group - kMouthGroup];
}

// The eye group 0 is refused: its results are read as anchors but it has no row to search with.
bool isPartGroup(int32_t group)
{
    return group >= kMouthGroup && group < kPartGroupCount;
}

// The face-top searches (mouth, lips) are placed around the face
// classifier's point half its reference size below its reference point.
constexpr float kFaceTopOffset = 0.5f;
// The nose point lies 5 window pixels beyond the face classifier's point
// (t - 2s) / 2 with t the high word of 2s x 1431655765 (about 2s / 3).
constexpr int64_t kThirdMultiplier = 1431655765;
constexpr int32_t kNoseOffset = 5;

// Chin: the area ends this many units below the mouth.
constexpr float kChinGapBelowMouth = 0.05f;

// List `index` of a part group's results in an orientation, or null.
const CandidateList* listOf(const FaceRecognizer& r, int32_t group, int32_t orientation, size_t index)
{
    // Too large an index is a normal case and reads as "not found", for example when a group has
    // no lists in this orientation. The pointer is good only until searchFacePart assigns that
    // group's vector again.
    const std::vector<CandidateList>& lists = r.partResults[group][orientation];
    return index < lists.size() ? &lists[index] : nullptr;
}

// Eye lists have their own stride per face, kEyeListsPerFace, rather than the 2 used for paired
// parts.
bool eyePoint(const FaceRecognizer& r, int32_t orientation, int32_t face, int32_t side, float out[2])
{
    return partResultPoint(r, kEyeGroup, orientation, static_cast<size_t>(kEyeListsPerFace * face + side), face, out);
}

// The part's anchor for side `side` of face `face`, in texture pixels; false
// when a result it is placed on is missing.
bool unitAnchor(const FaceRecognizer& r, const PartSpec& spec, int32_t orientation, int32_t face, int32_t side, float u,
    float anchor[2])
{
    // Same layout as searchFacePart writes for a paired part: two neighbouring lists per face,
    // side 0 first.
    const size_t pairIndex = static_cast<size_t>(2 * face + side);
    float base[2], other[2];
    switch (spec.anchor) {
    case Anchor::Eye:
        if (!eyePoint(r, orientation, face, side, base))
            return false;
        break;
    case Anchor::Nose:
        if (!partResultPoint(r, kNoseGroup, orientation, static_cast<size_t>(face), face, base))
            return false;
        break;
    case Anchor::Mouth:
        if (!partResultPoint(r, kMouthGroup, orientation, static_cast<size_t>(face), face, base))
            return false;
        break;
    case Anchor::Eyebrow:
        if (!partResultPoint(r, kEyebrowGroup, orientation, pairIndex, face, base))
            return false;
        break;
    case Anchor::EyeAndNose:
        if (!eyePoint(r, orientation, face, side, base) ||
            !partResultPoint(r, kNoseGroup, orientation, static_cast<size_t>(face), face, other))
            return false;
        // Only the row is blended; x stays that of the eye. With the nose at row 100 and the eye
        // at row 150 this gives 0.2 * 100 + 0.8 * 150 = 140.
        base[1] = 0.2f * other[1] + 0.8f * base[1];
        break;
    case Anchor::NoseAndEye:
        if (!partResultPoint(r, kNoseGroup, orientation, static_cast<size_t>(face), face, base) ||
            !eyePoint(r, orientation, face, side, other))
            return false;
        // Here x stays that of the nose. The same rows, 100 and 150, give 0.75 * 100 + 0.25 * 150
        // = 112.5, nearer the nose.
        base[1] = 0.75f * base[1] + 0.25f * other[1];
        break;
    case Anchor::EyeMidpoint:
        // Both eyes are needed whichever side is asked for, since one eye alone gives no midpoint.
        if (!eyePoint(r, orientation, face, 0, base) || !eyePoint(r, orientation, face, 1, other))
            return false;
        base[0] = (base[0] + other[0]) * 0.5f;
        base[1] = (base[1] + other[1]) * 0.5f;
        break;
    // placePartArea handles these two anchors itself before it gets here; they are listed to keep
    // the switch complete.
    case Anchor::FaceTop:
    case Anchor::FaceNose:
        return false;
    }
    // One table row serves both sides because the x offset changes sign with the side. With u =
    // 151 and dx = 0.3 the anchor moves by +45.3 pixels on side 0 and -45.3 on side 1.
    const float outward = side == 0 ? 1.0f : -1.0f;
    anchor[0] = base[0] + outward * spec.dx * u;
    // Rows grow toward the forehead, so a negative dy, as in the chin's row, moves the anchor down
    // the face.
    anchor[1] = base[1] + spec.dy * u;
    return true;
}

// The nose point of the face classifier's window.
void faceNosePoint(const MachineParam& face, float anchor[2])
{
    // Widened to 64 bits because the product below exceeds 32 bits for ordinary sizes.
    const int64_t s = face.referenceSize;
    // The multiplier is just under 2^32 / 3, so a positive multiple of 3 lands one below its exact
    // third. For s = 90, 2s = 180 gives t = 59, not 60.
    const int32_t t = static_cast<int32_t>((2 * s * kThirdMultiplier) >> 32);
    anchor[0] = static_cast<float>(face.referenceX);
    // The integer division cuts toward zero: for s = 90, (59 - 180) / 2 = -60, and adding 5 places
    // the point 55 rows below referenceY.
    anchor[1] = static_cast<float>(face.referenceY + (t - static_cast<int32_t>(2 * s)) / 2 + kNoseOffset);
}

// The upper eyelid (eyescale1) of side `side` raises the start of an
// eyebrow area, once the eyelid search of the face found side 0.
void limitByEyelid(const FaceRecognizer& r, CandidateList& list, int32_t orientation, int32_t face, int32_t side)
{
    // The side 0 list is tested even when side 1 is being limited. Side 1 then also needs an
    // eyelid of its own, or its area stays as placed.
    const CandidateList* first = listOf(r, kEyeScale1Group, orientation, static_cast<size_t>(2 * face));
    float lid[2];
    if (!first || first->candidateCount < 1 ||
        !partResultPoint(r, kEyeScale1Group, orientation, static_cast<size_t>(2 * face + side), face, lid))
        return;
    // The eyelid point has already been turned into texture pixels, the same coordinates as the
    // area.
    raiseAreaStart(list, static_cast<int32_t>(lid[1]));
}

// The chin area ends a little below the mouth and starts no lower than the
// picture's bottom edge (row 0 of the image).
void limitChin(const FaceRecognizer& r, CandidateList& list, int32_t orientation, int32_t face, float u)
{
    float mouth[2];
    if (!partResultPoint(r, kMouthGroup, orientation, static_cast<size_t>(face), face, mouth))
        return;
    // With the mouth at row 120 and u = 151, the end is trunc(120 - 7.55) = 112. An area starting
    // at 50 with height 100 is then cut to height 62.
    const int32_t end = static_cast<int32_t>(mouth[1] - kChinGapBelowMouth * u);
    if (list.listArea[1] + list.listArea[3] > end)
        list.listArea[3] = end - list.listArea[1];
    // Done after the end is cut: raiseAreaStart keeps the area's end where it is, so this step
    // cannot undo the limit at the mouth.
    if (r.inputImage) {
        // The middle of the image's row 0 is turned into the face's texture, and only its
        // resulting row is used.
        float edge[2] = {static_cast<float>(r.inputImage->width) * 0.5f, 0.0f};
        toTexturePoint(r, edge, face);
        raiseAreaStart(list, static_cast<int32_t>(edge[1]));
    }
}

// Search area: the list's search area; false when its anchor is missing.
bool placePartArea(FaceRecognizer& r, CandidateList& list, const PartSpec& spec, int32_t orientation, int32_t face,
    int32_t side, int32_t u)
{
    // Read from partScans rather than from the table row, so setPartSearchConstants must have
    // filled it first.
    const float* area = r.partScans[spec.group].area;
    // The two face anchors come from the face classifier's own geometry. They depend on no earlier
    // part result, so these branches cannot report a missing anchor.
    if (spec.anchor == Anchor::FaceTop) {
        setFaceTopPartArea(r, list, r.referenceFaces, area, face);
        return true;
    }
    if (spec.anchor == Anchor::FaceNose) {
        float anchor[2];
        faceNosePoint(r.classifiers[kFaceUprightSlot], anchor);
        setPartSearchArea(r, list, r.referenceFaces, area, face, anchor);
        return true;
    }
    float anchor[2];
    // On false the list keeps its zero candidates and the caller skips the scan.
    if (!unitAnchor(r, spec, orientation, face, side, static_cast<float>(u), anchor))
        return false;
    // Must come before the limits, which trim the listArea written here.
    setUnitPartArea(r, list, area, face, anchor);
    if (spec.limit == Limit::EyelidTop)
        limitByEyelid(r, list, orientation, face, side);
    else if (spec.limit == Limit::Chin)
        limitChin(r, list, orientation, face, static_cast<float>(u));
    return true;
}

// Part list: an empty list of side `side` with the part's classifiers.
void preparePartList(FaceRecognizer& r, CandidateList& list, const PartSpec& spec, int32_t side)
{
    list.candidateCount = 0;
    // Side 1 is searched with the same classifier mirrored, so one trained side serves both.
    list.mirror = side;
    // The texture is already turned by the eye line, so windows are scanned unturned, whatever
    // orientation the results are stored under.
    list.orientation = 0;
    list.branchCount = spec.branches;
    // Cleared first so that a plain cascade does not carry a trunk or second branch.
    for (int32_t k = 0; k < kListClassifiers; ++k)
        list.listClassifiers[k] = nullptr;
    // The list points into r.classifiers and does not own what it points to.
    list.listClassifiers[kListBranch0] = &r.classifiers[spec.slots[0]];
    if (spec.branches >= 1) {
        list.listClassifiers[kListTrunk] = &r.classifiers[spec.slots[1]];
        list.listClassifiers[kListBranch1] = &r.classifiers[spec.slots[2]];
        // Angles beyond the two lip branches are set to 0 before the lip angles are copied in.
        std::fill(list.branchAngles, list.branchAngles + kMaxBranches, 0);
        std::copy(kLipBranchAngles, kLipBranchAngles + kLipBranches, list.branchAngles);
    }
}

// Window sizes: window sizes of a face whose unit is u.
void setPartScanSizes(FaceRecognizer& r, const PartSpec& spec, int32_t u)
{
    // These sizes are shared by all faces and rewritten for each one, so they describe only the
    // face being searched.
    PartScan& scan = r.partScans[spec.group];
    const MachineParam& m = r.classifiers[spec.slots[0]];
    // Keeps the divisor at 1 or more when the slot's window width is 0.
    const int32_t w = std::max(m.windowWidth, 1);
    for (int32_t k = 0; k < scan.scaleCount; ++k) {
        // The width is cut to whole pixels: u = 151 with factor 0.6 gives 90. For a 24 x 18 window
        // the height is then 90 * 18 / 24 = 67; multiplying before dividing keeps the proportion,
        // since 90 / 24 first would give 3 * 18 = 54.
        const int32_t width = static_cast<int32_t>(static_cast<float>(u) * scan.factors[k]);
        scan.scales[k].scanWidth = width;
        scan.scales[k].scanHeight = width * m.windowHeight / w;
    }
    initPartScanScales(scan.scaleCount, scan.scales, w, 0, kScanStepFactor, 1.0f, -1.0f, -1.0f, -1.0f);
}

// Scan: scan ranges for the list's area, and the scan.
void scanPartList(FaceRecognizer& r, CandidateList& list, PartScan& scan, int32_t trunkOnly)
{
    // Branch 0 must be set, as preparePartList does. Its window, reference point and type are used
    // for the whole list, trees included.
    const MachineParam& m = *list.listClassifiers[kListBranch0];
    int32_t reference[2] = {m.referenceX, m.referenceY};
    // Mirroring moves the reference point as well: in a window 24 wide, x = 8 becomes 24 - 1 - 8 =
    // 15. Without this the ranges would be computed for the wrong column.
    if (list.mirror == 1)
        reference[0] = m.windowWidth - 1 - reference[0];
    rotateWindowPoint(reference, list.orientation, m);
    setScanRanges(r, scan.scaleCount, scan.scales, list.listArea, reference[0], reference[1]);

    const bool tree = list.branchCount >= 1;
    // trunkOnly reaches the tree scans only; cascades and stumps have no trunk to stop at. A type
    // not listed here is not scanned and the list stays empty.
    switch (m.type) {
    case kMachineStump:
        scanStumpCascade(r, list, scan.scales, scan.scaleCount);
        break;
    case kMachineLookup:
        if (tree)
            scanLookupTree(r, list, scan.scales, scan.scaleCount, trunkOnly);
        else
            scanLookupCascade(r, list, scan.scales, scan.scaleCount);
        break;
    case kMachineCarry:
        if (tree)
            scanCarryTree(r, list, scan.scales, scan.scaleCount, trunkOnly);
        else
            scanCarryCascade(r, list, scan.scales, scan.scaleCount);
        break;
    default:
        break;
    }
}

// Face-width alignment: a face-width pair is made parallel to the eye line.
void alignFaceWidthPair(const FaceRecognizer& r, std::vector<CandidateList>& results, int32_t orientation, int32_t face)
{
    CandidateList& side0 = results[static_cast<size_t>(2 * face)];
    CandidateList& side1 = results[static_cast<size_t>(2 * face + 1)];
    float e0[2], e1[2];
    // Needs both sides and both eyes; otherwise the found points stay as scanned.
    if (side0.candidateCount < 1 || side1.candidateCount < 1 || !eyePoint(r, orientation, face, 0, e0) ||
        !eyePoint(r, orientation, face, 1, e1))
        return;
    // Runs while the centres are still texture points, matching the eye points. Only the centres
    // move, not the rectangles.
    alignToEyeLine(e0, e1, side0.centres[0], side1.centres[0]);
}

bool hasTexture(const FaceRecognizer& r, int32_t face)
{
    // Sizes are tested before indexing. Pixels and integral are both required because a search
    // points r at both.
    return static_cast<size_t>(face) < r.crops.faceTextures.size() && r.crops.faceTextures[face].pixels &&
        static_cast<size_t>(face) < r.crops.faceIntegrals.size() && !r.crops.faceIntegrals[face].empty();
}

// Prints "time <step> per 90deg <j> end <ms> msec" for the time since
// `start` and restarts it.
void printStepTime(const char* step, int32_t orientation, std::clock_t& start)
{
    std::printf("time %s per 90deg %d end %f msec\n", step, orientation, msecSince(start));
    start = std::clock();
}

int32_t listsPerFace(int32_t part)
{
    // The stride handed to mapResultsToImage must equal the one searchFacePart stored with, so
    // both come from the same flag.
    return partSpec(part).paired ? 2 : 1;
}

// A part search followed by the mapping of its lists to the image.
void searchAndMap(FaceRecognizer& r, int32_t part, int32_t orientation)
{
    // Mapping follows at once and exactly once per search: partResultPoint expects stored results
    // in image coordinates, and mapping twice would move them again.
    searchFacePart(r, part, orientation, 0);
    mapResultsToImage(r, r.faceLists[orientation], r.partResults[part][orientation].data(), listsPerFace(part));
}

bool firstFaceHas(const FaceRecognizer& r, int32_t group, int32_t orientation)
{
    // List 0 belongs to the first face, whose result decides for the whole orientation.
    const CandidateList* list = listOf(r, group, orientation, 0);
    return list && list->candidateCount > 0;
}

// Lips: the two lip searches and each face's openness.
void searchLips(FaceRecognizer& r, int32_t orientation)
{
    searchAndMap(r, kLipGroup, orientation);
    searchAndMap(r, kLip1Group, orientation);
    const int32_t count = r.faceLists[orientation].candidateCount;
    for (int32_t i = 0; i < count; ++i) {
        const CandidateList& lip = r.partResults[kLipGroup][orientation][i];
        const CandidateList& lip1 = r.partResults[kLip1Group][orientation][i];
        std::printf(" lip %d lip1 %d\n", lip.candidateCount, lip1.candidateCount);
        // Set before the skip below, so a face without a lip result gets openness 0.
        r.attributes.lipOpenness[i] = lipOpennessOf(lip);
        if (lip.candidateCount < 1)
            continue;
        std::printf(" upper lip %d score %.3f open %d\n", i, lip.scores[0], lip.auxValues[0]);
        if (lip1.candidateCount > 0)
            std::printf(" lower lip %d score %.3f open %d\n", i, lip1.scores[0], lip1.auxValues[0]);
    }
}

// Mouth: the mouth, estimated from the lips where its own search failed.
void searchMouth(FaceRecognizer& r, int32_t orientation)
{
    // The lips must have been searched and mapped already. The estimate below averages image
    // coordinates, so its result is stored as it is, without another mapping.
    searchAndMap(r, kMouthGroup, orientation);
    const int32_t count = r.faceLists[orientation].candidateCount;
    for (int32_t i = 0; i < count; ++i) {
        if (estimateMouthFromLips(r.partResults[kMouthGroup][orientation][i], r.partResults[kLipGroup][orientation][i],
                r.partResults[kLip1Group][orientation][i]))
            std::printf(" mouth points estimated from lip points\n");
    }
}

void resetFaceScores(FaceRecognizer& r, int32_t count)
{
    // A negative count is treated as no faces; the cast to an unsigned size would otherwise turn
    // it into a huge one.
    const size_t n = static_cast<size_t>(std::max(count, 0));
    r.attributes.lipOpenness.assign(n, 0.0f);
    // Faces whose attributes are not judged later keep the undetermined value.
    for (std::vector<float>* scores : {&r.attributes.genderScore, &r.attributes.beardScore,
             &r.attributes.hairMaleShortScore, &r.attributes.hairMaleLongScore, &r.attributes.hairFemaleFlatScore})
        scores->assign(n, kAttributeUndetermined);
}

} // namespace

void setPartSearchConstants(FaceRecognizer& r)
{
    for (const PartSpec& spec : kPartSpecs) {
        PartScan& scan = r.partScans[spec.group];
        std::copy(spec.area, spec.area + 4, scan.area);
        scan.scaleCount = spec.factorCount;
        // The window width becomes part of the factors here, so this must run after the
        // classifiers are loaded and again when they change.
        const float window = static_cast<float>(r.classifiers[spec.slots[0]].windowWidth);
        // With a base of 20, a 24 pixel wide window turns factor 0.25 into 24 * 0.25 / 20 = 0.3. A
        // base of 0 keeps the factor as written.
        for (int32_t k = 0; k < spec.factorCount; ++k)
            scan.factors[k] = spec.windowBase > 0.0f ? window * spec.factors[k] / spec.windowBase : spec.factors[k];
    }
}

void searchFacePart(FaceRecognizer& r, int32_t part, int32_t orientation, int32_t trunkOnly)
{
    if (!isPartGroup(part) || orientation < 0 || orientation >= kOrientationCount)
        return;
    const PartSpec& spec = partSpec(part);
    const int32_t perFace = spec.paired ? 2 : 1;
    const int32_t count = std::max(r.faceLists[orientation].candidateCount, 0);
    std::vector<CandidateList>& results = r.partResults[part][orientation];
    // Every face gets fresh empty lists, including faces skipped below, so list positions always
    // match face positions.
    results.assign(static_cast<size_t>(perFace * count), CandidateList{});

    for (int32_t i = 0; i < count; ++i) {
        if (!hasTexture(r, i))
            continue;
        // Set before the area is placed, because the area is clipped to the current image and the
        // scan reads it.
        r.currentImage = &r.crops.faceTextures[i];
        r.currentIntegral = r.crops.faceIntegrals[i].data();
        const int32_t u = partUnit(r, i);
        setPartScanSizes(r, spec, u);
        for (int32_t side = 0; side < perFace; ++side) {
            CandidateList& list = results[static_cast<size_t>(perFace * i + side)];
            preparePartList(r, list, spec, side);
            if (!placePartArea(r, list, spec, orientation, i, side, u))
                continue;
            scanPartList(r, list, r.partScans[part], trunkOnly);
            if (!trunkOnly)
                keepBestGroup(list);
        }
        // Waits until both sides of the face have been searched, as the pair is corrected
        // together.
        if (part >= kFaceWidth0Group && part <= kFaceWidth0Group + 2)
            alignFaceWidthPair(r, results, orientation, i);
    }
}

bool partResultPoint(
    const FaceRecognizer& r, int32_t group, int32_t orientation, size_t index, int32_t face, float out[2])
{
    // When there is no candidate, out is left untouched. Otherwise only candidate 0 is read.
    const CandidateList* list = listOf(r, group, orientation, index);
    if (!list || list->candidateCount < 1)
        return false;
    out[0] = list->centres[0][0];
    out[1] = list->centres[0][1];
    toTexturePoint(r, out, face);
    return true;
}

void toTexturePoint(const FaceRecognizer& r, float p[2], int32_t face)
{
    const size_t i = static_cast<size_t>(face);
    const float dx = p[0] - r.crops.faceCentres[2 * i];
    const float dy = p[1] - r.crops.faceCentres[2 * i + 1];
    const float c = r.crops.faceCos[i], s = r.crops.faceSin[i];
    // The turn and shift happen in the unscaled crop, so the scale is applied last. With face
    // centre (100, 200), texture centre (50, 50), cos 0, sin 1 and scale 2, image point (110, 200)
    // becomes (100, 80).
    p[0] = (r.crops.textureCentres[2 * i] + (c * dx + s * dy)) * r.crops.faceScales[i];
    p[1] = (r.crops.textureCentres[2 * i + 1] + (c * dy - s * dx)) * r.crops.faceScales[i];
}

int32_t partUnit(const FaceRecognizer& r, int32_t face)
{
    // An eye distance of 80 gives 80 * 2.1 * 0.9 = 151.2, cut to 151.
    return static_cast<int32_t>(
        static_cast<double>(r.crops.eyeDistances[static_cast<size_t>(face)]) * kUnitFactor * kUnitShare);
}

void setUnitPartArea(FaceRecognizer& r, CandidateList& list, const float area[4], int32_t face, const float anchor[2])
{
    const float u = static_cast<float>(partUnit(r, face));
    // Start and extent are cut to whole pixels separately. With u = 151, anchor (144, 120) and
    // area {0.15, 0.1, 0.3, 0.2}, the area starts at (121, 104) and measures 45 x 30.
    setClippedSearchArea(r, list, static_cast<int32_t>(anchor[0] - area[0] * u),
        static_cast<int32_t>(anchor[1] - area[1] * u), static_cast<int32_t>(u * area[2]),
        static_cast<int32_t>(u * area[3]));
}

void setFaceTopPartArea(
    FaceRecognizer& r, CandidateList& list, const CandidateList& referenceFaces, const float area[4], int32_t face)
{
    const MachineParam& m = r.classifiers[kFaceUprightSlot];
    // For referenceY = 100 and referenceSize = 45 the row is trunc(100 - 22.5) = 77.
    const float anchor[2] = {static_cast<float>(m.referenceX),
        static_cast<float>(static_cast<int32_t>(m.referenceY - m.referenceSize * kFaceTopOffset))};
    setPartSearchArea(r, list, referenceFaces, area, face, anchor);
}

void raiseAreaStart(CandidateList& list, int32_t y)
{
    if (y <= list.listArea[1])
        return;
    // The height is changed first because it needs the old start. Raising a start of 40 with
    // height 60 to 55 leaves height 45, so the end stays at 100.
    list.listArea[3] -= y - list.listArea[1];
    list.listArea[1] = y;
}

void alignToEyeLine(const float e0[2], const float e1[2], float s0[2], float s1[2])
{
    // Equal x would divide by zero in the slope below.
    if (e0[0] == e1[0])
        return;
    const float k = (e0[1] - e1[1]) / (e0[0] - e1[0]);
    // Eyes at (180, 150) and (100, 142) give k = 0.1. Side points (200, 90) and (80, 90) give h =
    // 12 and move to rows 96 and 84: 12 rows over 120 columns, the same slope, with the mean still
    // 90.
    const float h = k * (s0[0] - s1[0]) - (s0[1] - s1[1]);
    s0[1] += h / 2.0f;
    s1[1] -= h / 2.0f;
}

float lipOpennessOf(const CandidateList& lip)
{
    constexpr float kPercent = 100.0f;
    // The angle becomes a float before the division, so values between 0 and 100 keep their
    // fraction.
    return lip.candidateCount > 0 ? static_cast<float>(lip.auxValues[0]) / kPercent : 0.0f;
}

bool estimateMouthFromLips(CandidateList& mouth, const CandidateList& lip, const CandidateList& lip1)
{
    // A mouth that was really found takes precedence over the estimate, and one lip alone is not
    // enough to make one.
    if (mouth.candidateCount > 0 || lip.candidateCount < 1 || lip1.candidateCount < 1)
        return false;
    // Only the count, centre and rectangle are written; the candidate's score and auxValues are
    // not derived from the lips.
    mouth.candidateCount = 1;
    mouth.centres[0][0] = (lip.centres[0][0] + lip1.centres[0][0]) * 0.5f;
    mouth.centres[0][1] = (lip.centres[0][1] + lip1.centres[0][1]) * 0.5f;
    for (int32_t q = 0; q < 4; ++q)
        mouth.rects[0][q] = static_cast<int32_t>(static_cast<float>(lip.rects[0][q] + lip1.rects[0][q]) * 0.5f);
    return true;
}

void searchPartsAndAttributes(FaceRecognizer& r, int32_t orientation)
{
    CandidateList& faces = r.faceLists[orientation];
    // Sizes the per-face arrays before searchLips writes into them by face index.
    resetFaceScores(r, faces.candidateCount);

    // Textures: turned by the eye lines.
    copyCandidateList(r.referenceFaces, faces);
    // The textures must exist before the first search, since searchFacePart skips a face without
    // one.
    makeRotTexture(r, faces, 1);
    setPartSearchConstants(r);

    std::clock_t start = std::clock();
    // Lips come before the mouth, which may be estimated from them.
    searchLips(r, orientation);
    searchMouth(r, orientation);
    printStepTime("mouth", orientation, start);

    // The mouth and nose must both be stored before the face widths, which are anchored on them;
    // the chin needs the mouth.
    searchAndMap(r, kNoseGroup, orientation);
    printStepTime("nose", orientation, start);
    searchAndMap(r, kChinGroup, orientation);
    printStepTime("chin", orientation, start);
    for (int32_t k = 0; k < 3; ++k)
        searchAndMap(r, kFaceWidth0Group + k, orientation);
    printStepTime("fw2", orientation, start);

    // Runs before the eyebrows because the upper eyelid found here limits the eyebrow areas.
    for (int32_t k = 0; k < 4; ++k)
        searchAndMap(r, kEyeScale0Group + k, orientation);
    searchAndMap(r, kEyeballSize0Group, orientation);
    searchAndMap(r, kEyeballSize1Group, orientation);
    printStepTime("eyescale", orientation, start);

    // The eyebrow itself comes first, as the six width searches are anchored on it.
    searchAndMap(r, kEyebrowGroup, orientation);
    for (int32_t group = kEyebrowWidthFirstGroup; group <= kEyebrowWidthLastGroup; ++group)
        searchAndMap(r, group, orientation);
    printStepTime("eyebrow", orientation, start);

    // These three parts are anchored on the nose. The test looks at the first face only, so when
    // it has no nose they are skipped for the other faces too.
    if (firstFaceHas(r, kNoseGroup, orientation)) {
        searchAndMap(r, kNoseScaleGroup, orientation);
        searchAndMap(r, kNostrilGroup, orientation);
        searchAndMap(r, kNostrilCaveGroup, orientation);
        printStepTime("nosescale", orientation, start);
    }
    if (firstFaceHas(r, kMouthGroup, orientation)) {
        for (int32_t k = 0; k < 3; ++k)
            searchAndMap(r, kMouthScale0Group + k, orientation);
        printStepTime("mouthscale", orientation, start);
    }
    // Needs only the two eyes, so it does not depend on the nose or mouth being found.
    searchAndMap(r, kForeheadGroup, orientation);
    printStepTime("forehead", orientation, start);

    classifyAttribute(r, r.faceLists, orientation, Attribute::Gender);
    classifyAttribute(r, r.faceLists, orientation, Attribute::Beard);
    printStepTime("attributes", orientation, start);
    classifyAttribute(r, r.faceLists, orientation, Attribute::HairMaleShort);
    classifyAttribute(r, r.faceLists, orientation, Attribute::HairMaleLong);
    classifyAttribute(r, r.faceLists, orientation, Attribute::HairFemaleFlat);
    printStepTime("hair", orientation, start);

    // Comes last because each part search above reads the texture's pixels and integral.
    freeFaceTextures(r, faces);
}

} // namespace engine
