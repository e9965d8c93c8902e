/*
 * Scores face attributes by sampling a grid of box averages around the eyes or mouth and running a
 * staged classifier over the samples. classifyAttribute drives the work for each face: it finds
 * the anchor from the part results, scales the classifier's window to the eye distance, has
 * sampleRectPixels fill the sample vector and passes that to classifySamples. There each learner
 * compares two samples, and each later stage also takes in the outcome of the one before. The
 * textures, gray planes and part results in the recognizer must be ready first; the scores go back
 * into it.
 */
#include "engine/detect/face_attributes.h"

#include "engine/detect/face_parts.h"
#include "engine/detect/face_recognizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace engine {

namespace {

// Variances at or below this are kept as the deviation itself.
constexpr double kDeviationFloor = 1e-11;

constexpr RgbColor kOffsetCentreMark = {0, 255, 64};
constexpr RgbColor kCentreMark = {255, 0, 0};

// "Needed when there is one parent or more", in the Shift-JIS code page: the
// note of a classifier that continues a parent's decision.
constexpr const char kParentNote[] =
    "\x90\x65\x82\xAA\x82\x50\x82\xC2\x88\xC8\x8F\xE3\x82\xCC\x82\xC6\x82\xAB\x95\x4B\x97\x76\x82\xC9\x82\xC8\x82\xE9";

// The member pointer lets one routine fill whichever score array belongs to the attribute.
struct AttributeSpec {
    int32_t slot;
    bool atMouth; // anchored at the mouth (and judged only with a mouth), else at the eye midpoint
    std::vector<float> FaceAttributeScores::*scores;
};

AttributeSpec attributeSpec(Attribute attribute)
{
    switch (attribute) {
    case Attribute::Gender:
        return {kGenderSlot, false, &FaceAttributeScores::genderScore};
    case Attribute::Beard:
        return {kBeardSlot, true, &FaceAttributeScores::beardScore};
    case Attribute::HairMaleShort:
        return {kHairMaleShortSlot, false, &FaceAttributeScores::hairMaleShortScore};
    case Attribute::HairMaleLong:
        return {kHairMaleLongSlot, true, &FaceAttributeScores::hairMaleLongScore};
    case Attribute::HairFemaleFlat:
        break;
    }
    return {kHairFemaleFlatSlot, false, &FaceAttributeScores::hairFemaleFlatScore};
}

// carryWeights is not required here because classifySamples treats a missing array as zero
// weights. The stride test guarantees the four integers per learner that samplePairFeature reads.
bool hasStumpArrays(const MachineParam& m)
{
    return machineLoaded(m) && m.stageLearnerCounts && m.stageThresholds && m.carryThresholds && m.learnerWeights &&
        m.stumpThresholds && m.polarities && m.geometry && m.geometryStride >= kFeaturePointInts;
}

// A feature equal to the threshold votes +weight under both polarities. With threshold 0 and
// weight 1, a feature of 13 votes -1 under polarity 1 and +1 under polarity 0.
float stumpSample(const MachineParam& m, int32_t i, float feature)
{
    const float t = m.stumpThresholds[i];
    switch (m.polarities[i]) {
    case 1:
        return feature <= t ? m.learnerWeights[i] : -m.learnerWeights[i];
    case 0:
        return feature >= t ? m.learnerWeights[i] : -m.learnerWeights[i];
    default:
        return feature * m.learnerWeights[i];
    }
}

// The anchor of an attribute for face i, in texture pixels.
bool attributeAnchor(const FaceRecognizer& r, bool atMouth, int32_t orientation, int32_t face, float anchor[2])
{
    if (atMouth)
        return partResultPoint(r, kMouthGroup, orientation, static_cast<size_t>(face), face, anchor);
    // A face's two eyes are neighbouring entries, and both must be found. Eyes at (40, 50) and
    // (80, 54) give the anchor (60, 52).
    float eye0[2], eye1[2];
    const size_t first = static_cast<size_t>(kEyeListsPerFace * face);
    if (!partResultPoint(r, kEyeGroup, orientation, first, face, eye0) ||
        !partResultPoint(r, kEyeGroup, orientation, first + 1, face, eye1))
        return false;
    anchor[0] = (eye0[0] + eye1[0]) * 0.5f;
    anchor[1] = (eye0[1] + eye1[1]) * 0.5f;
    return true;
}

} // namespace

void classifyAttribute(FaceRecognizer& r, const CandidateList* faceLists, int32_t orientation, Attribute attribute)
{
    const AttributeSpec spec = attributeSpec(attribute);
    std::vector<float>& scores = r.attributes.*spec.scores;
    const MachineParam& m = r.classifiers[spec.slot];
    const int32_t count = std::max(faceLists[orientation].candidateCount, 0);
    // Filled before any check, so a face skipped below reads as undetermined and no score from an
    // earlier run survives.
    scores.assign(static_cast<size_t>(count), kAttributeUndetermined);
    if (!hasStumpArrays(m) || m.referenceSize <= 0)
        return;

    // Shared by all faces; sampleRectPixels writes windowWidth * windowHeight floats, so
    // windowArea must not be smaller.
    std::vector<float> samples(static_cast<size_t>(m.windowArea));
    for (int32_t i = 0; i < count; ++i) {
        const size_t face = static_cast<size_t>(i);
        float anchor[2];
        // The bound on faceTextures also guards the indexing of faceGrays and eyeDistances, which
        // must be at least as long. The negated comparison rejects a NaN distance as well as zero.
        if (face >= r.crops.faceTextures.size() || !r.crops.faceTextures[face].pixels ||
            r.crops.faceGrays[face].empty() || !(r.crops.eyeDistances[face] > 0.0f) ||
            !attributeAnchor(r, spec.atMouth, orientation, i, anchor))
            continue;
        SampleGrid grid;
        grid.refCol = m.referenceX;
        grid.refRow = m.referenceY;
        grid.cx = anchor[0];
        grid.cy = anchor[1];
        // Texture pixels per window cell: an eye distance of 60 with reference size 20 gives 3.
        grid.g = r.crops.eyeDistances[face] / static_cast<float>(m.referenceSize);
        grid.size = grid.g;
        grid.cols = m.windowWidth;
        grid.rows = m.windowHeight;
        float mean, deviation;
        sampleRectPixels(0, grid, r.crops.faceGrays[face].data(), samples.data(), r.crops.faceTextures[face],
            r.debugCanvas, mean, deviation);
        // Needs a starting value because classifySamples can return before it has computed a sum.
        float lastSum = 0.0f;
        int32_t lastStage = -1;
        // For a one-stage classifier this is the margin over its threshold: a sum of 3 against 2.5
        // scores 0.5.
        if (classifySamples(0, samples.data(), lastSum, lastStage, m) > 0.0f)
            scores[face] = lastSum - m.stageThresholds[0];
    }
}

void sampleRectPixels(int32_t mark, const SampleGrid& grid, const int32_t* plane, float* out, const RgbaImage& geometry,
    RgbaImage& canvas, float& mean, float& deviation)
{
    // Offset, steps and box size.
    const float bx = grid.size * grid.offX;
    const float by = grid.size * grid.offY;
    const float ex = grid.g * grid.stepX;
    const float ey = grid.g * grid.stepY;
    // The larger step sets the box side, so steps of 2 and 1 give boxes that meet along x and
    // overlap along y.
    const float box = std::max(ex, ey);

    // The grid, row by row.
    const int32_t firstColumn = grid.mirror == 1 ? -(grid.cols - grid.refCol - 1) : -grid.refCol;
    double sum = 0.0, squares = 0.0;
    int64_t n = 0;
    for (int32_t row = 0; row < grid.rows; ++row) {
        const float dr = static_cast<float>(row - grid.refRow);
        float* line = out + static_cast<size_t>(row) * static_cast<size_t>(grid.cols);
        for (int32_t column = 0; column < grid.cols; ++column) {
            const float dc = static_cast<float>(firstColumn + column);
            // The steps multiply the turned offsets, so the stretch follows the texture's axes and
            // not the grid's.
            const float x = bx + grid.cx + ex * (grid.c * dc - grid.s * dr);
            const float y = by + grid.cy + ey * (grid.c * dr + grid.s * dc);
            const float sample = static_cast<float>(boxAverage(mark, x, y, geometry, canvas, plane, box));
            // Mirroring keeps the reference column at index refCol: with 3 columns and refCol 0,
            // dc runs -2..0 and dc 0 is stored at index 0.
            line[grid.mirror == 1 ? grid.cols - 1 - column : column] = sample;
            sum += sample;
            squares += static_cast<double>(sample) * sample;
            ++n;
        }
    }

    // Mean and deviation.
    mean = 0.0f;
    deviation = 0.0f;
    if (n > 0) {
        const double m = sum / static_cast<double>(n);
        // Mean square minus squared mean: 11, 12, 13, 21, 22, 23 give 314.67 - 289 = 25.67.
        // Rounding can leave a tiny negative value for flat samples, which must not reach the
        // square root.
        const double variance = squares / static_cast<double>(n) - m * m;
        mean = static_cast<float>(m);
        deviation = static_cast<float>(variance > kDeviationFloor ? std::sqrt(variance) : variance);
    }

    // The marking mode's picture.
    if (mark) {
        drawSquareMarker(
            static_cast<int32_t>(bx + grid.cx), static_cast<int32_t>(by + grid.cy), canvas, grid.g, kOffsetCentreMark);
        drawSquareMarker(static_cast<int32_t>(grid.cx), static_cast<int32_t>(grid.cy), canvas, grid.g, kCentreMark);
        writebmp(kSampleDebugBitmap, canvas, 0);
        // Clears the marks so that they do not show in the next call's picture.
        copybmp(canvas, geometry);
    }
}

float samplePairFeature(int32_t learner, const MachineParam& m, int32_t sample, const float* vector)
{
    // In a window 4 wide, the pair (3, 1) and (0, 0) reads entries 7 and 0. Nothing is
    // range-checked, so the geometry must lie inside the window.
    const int32_t* g = m.geometry + static_cast<size_t>(learner) * static_cast<size_t>(m.geometryStride);
    const size_t base = static_cast<size_t>(sample) * static_cast<size_t>(m.windowArea);
    return vector[base + static_cast<size_t>(m.windowWidth * g[1] + g[0])] -
        vector[base + static_cast<size_t>(m.windowWidth * g[3] + g[2])];
}

float classifySamples(
    int32_t sample, const float* vector, float& lastStageSum, int32_t& lastStage, const MachineParam& m)
{
    constexpr float kAccepted = 1.0f;
    constexpr float kRejected = -1.0f;
    lastStage = -1;
    if (!hasStumpArrays(m))
        return kRejected;

    // Runs on across stages, as the learner arrays hold the stages back to back: with counts 2 and
    // 3, stage 1 uses learners 2 to 4.
    int32_t learner = 0;
    float previous = 0.0f;
    for (int32_t j = 0; j < m.stageCount; ++j) {
        float sum = 0.0f;
        for (int32_t k = 0; k < m.stageLearnerCounts[j]; ++k, ++learner)
            sum += stumpSample(m, learner, samplePairFeature(learner, m, sample, vector));
        if (j > 0) {
            const float carry = m.carryWeights ? m.carryWeights[j - 1] : 0.0f;
            // With carry threshold -1.5 and weight 2, a previous sum of -1 adds 2; with threshold
            // -0.5 it subtracts 2.
            sum += previous - m.carryThresholds[j - 1] >= 0.0f ? carry : -carry;
        } else if (m.parentClassifier) {
            std::printf("%s\n", kParentNote);
            float parentSum = 0.0f;
            int32_t parentStage = -1;
            // The parent indexes the same vector by its own window, so the two window sizes must
            // match. If it rejects, lastStageSum keeps the caller's value.
            if (classifySamples(sample, vector, parentSum, parentStage, *m.parentClassifier) < 0.0f)
                return kRejected;
            sum += parentSum - m.parentThreshold >= 0.0f ? m.parentWeight : -m.parentWeight;
        }
        // Stored before the test so that a failing stage's sum is reported too, while lastStage
        // moves only after a pass. A sum equal to the threshold passes.
        lastStageSum = sum;
        if (sum < m.stageThresholds[j])
            return kRejected;
        lastStage = j;
        // Includes the carry or parent term, so earlier decisions reach later stages through it.
        previous = sum;
    }
    return kAccepted;
}

} // namespace engine
