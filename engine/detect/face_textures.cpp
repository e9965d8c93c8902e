#include "engine/detect/face_textures.h"

#include "engine/detect/candidate_grouping.h"
#include "engine/detect/face_recognizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace engine {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Crop around a face: 2.2 face widths by 2.4 face heights, unless the face's
// turned corners span more; the face centre sits a twelfth of the crop
// height above the crop's middle.
constexpr double kCropWidthFactor = 2.2;
constexpr double kCropHeightFactor = 2.4;
constexpr double kCropWidthSlack = 1.2;
constexpr double kCropHeightSlack = 1.4;
constexpr int32_t kCentreRaise = 12;

// Eye search: area as fractions of the face width, window sizes as factors
// of 18 face-classifier pixels, the anchor's offset from the face
// classifier's reference point.
constexpr float kEyeSearchArea[4] = {0.13f, 0.216f, 0.26f, 0.432f};
constexpr float kEyeScaleFactors[kEyeScaleCount] = {0.6f, 0.5f, 0.4f, 0.3f};
constexpr double kEyeWindowBase = 18.0;
constexpr float kEyeAnchorOffset = 5.0f;
constexpr float kReferenceCentre = 0.5f;

// Eye pair: a best eye group this far above the other eye's row (in eye
// spans, the columns between the two) gives way to a group of the same
// search within kLevelRow of that row, at most kBrowShift beside it.
constexpr float kBrowRise = 0.2f;
constexpr float kLevelRow = 0.1f;
constexpr float kBrowShift = 0.25f;

// Marks of the eye report: a white circle and a multiplication sign in the
// Shift-JIS code page.
constexpr const char kBothEyesMark[] = "\x81\x9B";
constexpr const char kMissingEyeMark[] = "\x81\x7E";

// Extra tilt of a face found in each orientation, in degrees.
int32_t orientationAngle(int32_t orientation)
{
    switch (orientation) {
    case 1:
        return 90;
    case 2:
        return 270;
    case 3:
        return 180;
    default:
        return 0;
    }
}

void setTilt(FaceRecognizer& r, int32_t i, int32_t degrees)
{
    const double radians = -degrees * kPi / 180.0;
    r.crops.faceAngles[i] = degrees;
    r.crops.faceCos[i] = static_cast<float>(std::cos(radians));
    r.crops.faceSin[i] = static_cast<float>(-std::sin(radians));
}

// Size of the crop of a face with rectangle (x, y, w, h) and tilt (c, s)
// centred at (ax, ay): the extent of the corners turned upright, widened to
// the crop factors unless the extent already exceeds them.
void cropSize(const int32_t rect[4], float c, float s, float ax, float ay, int32_t& wx, int32_t& hy)
{
    const float x = static_cast<float>(rect[0]), y = static_cast<float>(rect[1]);
    const float w = static_cast<float>(rect[2]), h = static_cast<float>(rect[3]);
    float corners[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
    rotatePoints(corners, 4, c, -s, ax, ay);
    const float xs[4] = {corners[0], corners[2], corners[4], corners[6]};
    const float ys[4] = {corners[1], corners[3], corners[5], corners[7]};
    float xRange[2], yRange[2];
    minMaxOf(xs, 4, xRange);
    minMaxOf(ys, 4, yRange);
    wx = static_cast<int32_t>(xRange[1] - xRange[0]);
    hy = static_cast<int32_t>(yRange[1] - yRange[0]);
    if (std::abs(wx - rect[2]) < kCropWidthSlack * rect[2])
        wx = static_cast<int32_t>(rect[2] * kCropWidthFactor);
    if (std::abs(hy - rect[3]) < kCropHeightSlack * rect[3])
        hy = static_cast<int32_t>(rect[3] * kCropHeightFactor);
}

// Fills crop (wx x hy) with the input turned upright about A: crop pixel
// (u, v) samples the input at A + R(theta)((u, v) - B).
void cutCrop(const RgbaImage& input, RgbaImage& crop, float ax, float ay, int32_t bx, int32_t by, float c, float s)
{
    std::vector<float> xs(static_cast<size_t>(crop.width)), ys(static_cast<size_t>(crop.width));
    for (int32_t v = 0; v < crop.height; ++v) {
        const float dy = static_cast<float>(v - by);
        for (int32_t u = 0; u < crop.width; ++u) {
            const float dx = static_cast<float>(u - bx);
            xs[u] = (c * dx + ax) - s * dy;
            ys[u] = (s * dx + ay) + c * dy;
        }
        sampleBilinearRow(input, xs.data(), ys.data(), crop.width, crop.pixels + static_cast<size_t>(v) * crop.width);
    }
}

// Re-expresses face i of r.referenceFaces in its texture: the centre turned
// upright about A and moved by B - A, the rectangle moved by B - A, both
// scaled to the texture.
void toTextureFrame(FaceRecognizer& r, int32_t i, float ax, float ay, float bx, float by)
{
    CandidateList& faces = r.referenceFaces;
    const float scale = r.crops.faceScales[i];
    float centre[2] = {faces.centres[i][0], faces.centres[i][1]};
    rotatePoints(centre, 1, r.crops.faceCos[i], -r.crops.faceSin[i], ax, ay);
    faces.centres[i][0] = (centre[0] + (bx - ax)) * scale;
    faces.centres[i][1] = (centre[1] + (by - ay)) * scale;
    int32_t* rect = faces.rects[i];
    rect[0] = static_cast<int32_t>((static_cast<float>(rect[0]) + (bx - ax)) * scale);
    rect[1] = static_cast<int32_t>((static_cast<float>(rect[1]) + (by - ay)) * scale);
    rect[2] = static_cast<int32_t>(static_cast<float>(rect[2]) * scale);
    rect[3] = static_cast<int32_t>(static_cast<float>(rect[3]) * scale);
}

// Texture, gray plane and integral image of face i.
void makeFaceTexture(FaceRecognizer& r, int32_t i, const int32_t rect[4])
{
    const float ax = static_cast<float>(rect[0]) + static_cast<float>(rect[2]) * 0.5f;
    const float ay = static_cast<float>(rect[1]) + static_cast<float>(rect[3]) * 0.5f;
    r.crops.faceCentres[2 * i] = ax;
    r.crops.faceCentres[2 * i + 1] = ay;
    const float c = r.crops.faceCos[i], s = r.crops.faceSin[i];

    int32_t wx, hy;
    cropSize(rect, c, s, ax, ay, wx, hy);
    const int32_t bx = wx / 2;
    const int32_t by = hy / 2 - hy / kCentreRaise;
    r.crops.textureCentres[2 * i] = static_cast<float>(bx);
    r.crops.textureCentres[2 * i + 1] = static_cast<float>(by);
    if (wx < 1 || hy < 1)
        return; // a degenerate face has no texture and no eyes

    RgbaImage crop{wx, hy, new uint32_t[static_cast<size_t>(wx) * hy]};
    cutCrop(*r.inputImage, crop, ax, ay, bx, by, c, s);
    const int32_t shortSide = std::min(wx, hy);
    RgbaImage& texture = r.crops.faceTextures[i];
    resizeByFactor(crop, texture, static_cast<float>(shortSide) / static_cast<float>(kTextureSide));
    delete[] crop.pixels;
    r.crops.faceScales[i] = static_cast<float>(kTextureSide) / static_cast<float>(shortSide);
    r.crops.faceUnscales[i] = static_cast<float>(shortSide) / static_cast<float>(kTextureSide);

    const size_t pixels = static_cast<size_t>(texture.width) * static_cast<size_t>(texture.height);
    r.crops.faceGrays[i].resize(pixels);
    r.crops.faceIntegrals[i].resize(pixels);
    toGrayPlane(texture, r.crops.faceGrays[i].data());
    buildIntegralImage(r.crops.faceGrays[i].data(), r.crops.faceIntegrals[i].data(), texture);
    toTextureFrame(r, i, ax, ay, static_cast<float>(bx), static_cast<float>(by));
}

void scanEyeList(FaceRecognizer& r, CandidateList& list)
{
    switch (list.listClassifiers[kListBranch0]->type) {
    case kMachineStump:
        scanStumpCascade(r, list, r.eyeScanScales, r.eyeScaleCount);
        break;
    case kMachineLookup:
        scanLookupCascade(r, list, r.eyeScanScales, r.eyeScaleCount);
        break;
    case kMachineCarry:
        scanCarryCascade(r, list, r.eyeScanScales, r.eyeScaleCount);
        break;
    default:
        break;
    }
}

void printEyeMarks(const FaceRecognizer& r, int32_t count)
{
    std::fputs("eyes are ", stdout);
    for (int32_t i = 0; i < count; ++i)
        std::fputs(r.crops.bothEyes[i] == 1 ? kBothEyesMark : kMissingEyeMark, stdout);
    std::fputs("\n", stdout);
}

// Copies face n's per-face values over face i's.
void moveFaceValues(FaceRecognizer& r, int32_t i, int32_t n)
{
    for (std::vector<float>* v : {&r.crops.faceScales, &r.crops.faceUnscales, &r.crops.faceCos, &r.crops.faceSin})
        (*v)[i] = (*v)[n];
    for (std::vector<float>* v : {&r.crops.faceCentres, &r.crops.textureCentres}) {
        (*v)[2 * i] = (*v)[2 * n];
        (*v)[2 * i + 1] = (*v)[2 * n + 1];
    }
    r.crops.faceAngles[i] = r.crops.faceAngles[n];
    moveCandidate(r.referenceFaces, i, n);
}

// The eye classifier also answers on a brow above the eye (dark make-up,
// an eye in the brow's shadow) and may score the brow higher than the eye.
// The face texture is turned upright on the face's tilt and its rows run up
// the face, so both eyes lie near one row: when the best group of one eye
// lies well above the other eye, a group of the same search under it, level
// with the other eye, is the eye (the best scoring of several).
int32_t levelEyeGroup(const CandidateList& list, int32_t best, const float other[2])
{
    const float* top = list.centres[best];
    const float span = std::fabs(top[0] - other[0]);
    if (span <= 0.0f || (top[1] - other[1]) / span < kBrowRise)
        return best;
    int32_t chosen = best;
    for (int32_t g = 0; g < list.candidateCount; ++g) {
        const float* c = list.centres[g];
        const bool level = c[1] < top[1] && std::fabs(c[1] - other[1]) / span < kLevelRow &&
            std::fabs(c[0] - top[0]) / span < kBrowShift;
        if (g != best && level && (chosen == best || list.scores[g] > list.scores[chosen]))
            chosen = g;
    }
    return chosen;
}

// Keeps one group of each eye list of a face: the best scoring, unless it
// is a brow above the eye (see levelEyeGroup).
void keepEyePair(CandidateList& eye0, CandidateList& eye1)
{
    const int32_t best0 = groupForBest(eye0);
    const int32_t best1 = groupForBest(eye1);
    if (best0 < 0 || best1 < 0) {
        if (best0 >= 0)
            keepGroup(eye0, best0);
        if (best1 >= 0)
            keepGroup(eye1, best1);
        return;
    }
    const float centre0[2] = {eye0.centres[best0][0], eye0.centres[best0][1]};
    const float centre1[2] = {eye1.centres[best1][0], eye1.centres[best1][1]};
    keepGroup(eye0, levelEyeGroup(eye0, best0, centre1));
    keepGroup(eye1, levelEyeGroup(eye1, best1, centre0));
}

} // namespace

void prepareFaceBuffers(FaceRecognizer& r, const CandidateList& faces)
{
    copyCandidateList(r.referenceFaces, faces);
    const size_t n = static_cast<size_t>(std::max(faces.candidateCount, 0));
    for (RgbaImage& texture : r.crops.faceTextures)
        delete[] texture.pixels;
    r.crops.faceTextures.assign(n, RgbaImage{});
    r.crops.faceGrays.assign(n, {});
    r.crops.faceIntegrals.assign(n, {});
    r.crops.faceCentres.assign(2 * n, 0.0f);
    r.crops.textureCentres.assign(2 * n, 0.0f);
    r.crops.faceAngles.assign(n, 0);
    r.crops.faceCos.assign(n, 1.0f);
    r.crops.faceSin.assign(n, 0.0f);
    r.crops.faceScales.assign(n, 0.0f);
    r.crops.faceUnscales.assign(n, 0.0f);
}

void makeRotTexture(FaceRecognizer& r, const CandidateList& faces, int32_t useEyes)
{
    for (int32_t i = 0; i < faces.candidateCount; ++i) {
        const bool eyeLine =
            useEyes != 0 && static_cast<size_t>(i) < r.crops.bothEyes.size() && r.crops.bothEyes[i] == 1;
        if (!eyeLine)
            setTilt(r, i, faces.auxValues[i] + orientationAngle(r.foundOrientation));
        makeFaceTexture(r, i, faces.rects[i]);
    }
}

void setEyeSearchConstants(FaceRecognizer& r)
{
    std::copy(kEyeSearchArea, kEyeSearchArea + 4, r.eyeSearchArea);
    r.eyeScaleCount = kEyeScaleCount;
    std::copy(kEyeScaleFactors, kEyeScaleFactors + kEyeScaleCount, r.eyeScaleFactors);
}

void setEyeScanSizes(FaceRecognizer& r, int32_t faceWidth)
{
    const int32_t faceWindow = r.classifiers[kFaceUprightSlot].windowWidth;
    const int32_t e = static_cast<int32_t>(faceWidth * (kEyeWindowBase / faceWindow));
    for (int32_t k = 0; k < r.eyeScaleCount; ++k) {
        const int32_t size = static_cast<int32_t>(static_cast<float>(e) * r.eyeScaleFactors[k]);
        r.eyeScanScales[k].scanWidth = size;
        r.eyeScanScales[k].scanHeight = size;
    }
    initScanScales(r.eyeScaleCount, r.eyeScanScales, r.classifiers[kEyeSlot].windowWidth, 0, kScanStepFactor);
}

void prepareEyeList(FaceRecognizer& r, CandidateList& list, int32_t face, int32_t eye)
{
    MachineParam& eyeClassifier = r.classifiers[kEyeSlot];
    list.candidateCount = 0;
    list.mirror = eye;
    list.listClassifiers[kListBranch0] = &eyeClassifier;
    list.orientation = 0;
    list.branchCount = 0;
    setEyeSearchArea(r, list, r.referenceFaces, face, eye);
    int32_t reference[2] = {eyeClassifier.referenceX, eyeClassifier.referenceY};
    if (eye == 1)
        reference[0] = eyeClassifier.windowWidth - 1 - reference[0];
    setScanRanges(r, r.eyeScaleCount, r.eyeScanScales, list.listArea, reference[0], reference[1]);
}

void searchEye(FaceRecognizer& r, CandidateList& list, int32_t face, int32_t eye)
{
    prepareEyeList(r, list, face, eye);
    scanEyeList(r, list);
}

void detectEyes(FaceRecognizer& r, CandidateList* faceLists, int32_t orientation)
{
    setEyeSearchConstants(r);
    const int32_t count = faceLists[orientation].candidateCount;
    std::vector<CandidateList>& eyes = r.partResults[kEyeGroup][orientation];
    eyes.assign(static_cast<size_t>(kEyeListsPerFace) * count, CandidateList{});

    for (int32_t i = 0; i < count; ++i) {
        r.currentImage = &r.crops.faceTextures[i];
        r.currentIntegral = r.crops.faceIntegrals[i].data();
        setEyeScanSizes(r, r.referenceFaces.rects[i][2]);
        for (int32_t eye = 0; eye < kEyeListsPerFace; ++eye)
            searchEye(r, eyes[kEyeListsPerFace * i + eye], i, eye);
        keepEyePair(eyes[kEyeListsPerFace * i], eyes[kEyeListsPerFace * i + 1]);
    }
}

void setEyeSearchArea(
    FaceRecognizer& r, CandidateList& eyeList, const CandidateList& referenceFaces, int32_t face, int32_t eye)
{
    const MachineParam& faceClassifier = r.classifiers[kFaceUprightSlot];
    float px = static_cast<float>(faceClassifier.referenceX) - kReferenceCentre;
    if (referenceFaces.mirror == 1)
        px = static_cast<float>(faceClassifier.windowWidth - 1) - px;
    px += eye == 0 ? kEyeAnchorOffset : -kEyeAnchorOffset;
    const float anchor[2] = {px, static_cast<float>(faceClassifier.referenceY) + kEyeAnchorOffset};
    setPartSearchArea(r, eyeList, referenceFaces, r.eyeSearchArea, face, anchor);
}

void setPartSearchArea(FaceRecognizer& r, CandidateList& list, const CandidateList& referenceFaces, const float area[4],
    int32_t face, const float anchor[2])
{
    const int32_t* rect = referenceFaces.rects[face];
    const float x = static_cast<float>(rect[0]), y = static_cast<float>(rect[1]);
    const float w = static_cast<float>(rect[2]), h = static_cast<float>(rect[3]);
    // Classifier window pixels to face pixels (a one-pixel window spans one).
    const float span = static_cast<float>(std::max(r.classifiers[kFaceUprightSlot].windowWidth - 1, 1));

    setClippedSearchArea(r, list, static_cast<int32_t>(x + anchor[0] * w / span - w * area[0]),
        static_cast<int32_t>(anchor[1] * h / span + y - w * area[1]), static_cast<int32_t>(w * area[2]),
        static_cast<int32_t>(w * area[3]));
}

void setClippedSearchArea(FaceRecognizer& r, CandidateList& list, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    const int32_t imageWidth = r.currentImage ? r.currentImage->width : 0;
    const int32_t imageHeight = r.currentImage ? r.currentImage->height : 0;
    if (x + width > imageWidth - 1)
        width = imageWidth - x - 1;
    if (y + height > imageHeight - 1)
        height = imageHeight - y - 1;
    list.listArea[0] = x;
    list.listArea[1] = y;
    list.listArea[2] = width;
    list.listArea[3] = height;
}

void mapResultsToImage(FaceRecognizer& r, const CandidateList& faces, CandidateList* results, int32_t listsPerFace)
{
    for (int32_t i = 0; i < faces.candidateCount; ++i) {
        const float t = r.crops.faceUnscales[i];
        const float ax = r.crops.faceCentres[2 * i], ay = r.crops.faceCentres[2 * i + 1];
        const float bx = r.crops.textureCentres[2 * i], by = r.crops.textureCentres[2 * i + 1];
        const float c = r.crops.faceCos[i], s = r.crops.faceSin[i];
        for (int32_t l = 0; l < listsPerFace; ++l) {
            CandidateList& list = results[i * listsPerFace + l];
            for (int32_t n = 0; n < list.candidateCount; ++n) {
                const float px = t * list.centres[n][0] - bx;
                const float py = t * list.centres[n][1] - by;
                list.centres[n][0] = (c * px - s * py) + ax;
                list.centres[n][1] = (s * px + c * py) + ay;
                int32_t* rect = list.rects[n];
                for (int32_t q = 0; q < 4; ++q)
                    rect[q] = static_cast<int32_t>(static_cast<float>(rect[q]) * t);
                rect[0] = static_cast<int32_t>(static_cast<float>(rect[0]) + (ax - bx));
                rect[1] = static_cast<int32_t>(static_cast<float>(rect[1]) + (ay - by));
            }
        }
    }
}

void freeFaceTextures(FaceRecognizer& r, const CandidateList& faces)
{
    const size_t count = std::min(static_cast<size_t>(std::max(faces.candidateCount, 0)), r.crops.faceTextures.size());
    for (size_t i = 0; i < count; ++i) {
        delete[] r.crops.faceTextures[i].pixels;
        r.crops.faceTextures[i] = RgbaImage{};
        std::vector<int32_t>().swap(r.crops.faceGrays[i]);
        std::vector<int32_t>().swap(r.crops.faceIntegrals[i]);
    }
}

void keepFacesWithEyes(FaceRecognizer& r, CandidateList* faceLists, int32_t orientation)
{
    CandidateList& faces = faceLists[orientation];
    std::vector<CandidateList>& eyes = r.partResults[kEyeGroup][orientation];
    const int32_t count = faces.candidateCount;
    const bool searched = eyes.size() >= static_cast<size_t>(kEyeListsPerFace) * count;
    r.crops.bothEyes.assign(count, 0);
    r.crops.eyeDistances.assign(count, 0.0f);
    for (int32_t i = 0; i < count && searched; ++i)
        r.crops.bothEyes[i] = eyes[2 * i].candidateCount > 0 && eyes[2 * i + 1].candidateCount > 0 ? 1 : 0;
    printEyeMarks(r, count);

    // Close up the faces with both eyes, keeping their order.
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (r.crops.bothEyes[i] == 0) {
            int32_t n = i + 1;
            while (n < count && r.crops.bothEyes[n] != 1)
                ++n;
            if (n == count)
                break;
            moveCandidate(faces, i, n);
            copyCandidateList(eyes[2 * i], eyes[2 * n]);
            copyCandidateList(eyes[2 * i + 1], eyes[2 * n + 1]);
            moveFaceValues(r, i, n);
            std::swap(r.crops.bothEyes[i], r.crops.bothEyes[n]);
        }
        ++kept;
    }
    faces.candidateCount = kept;
    printEyeMarks(r, kept);

    for (int32_t i = 0; i < kept; ++i) {
        const float dx = eyes[2 * i].centres[0][0] - eyes[2 * i + 1].centres[0][0];
        const float dy = eyes[2 * i].centres[0][1] - eyes[2 * i + 1].centres[0][1];
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length > 0.0f) {
            r.crops.faceCos[i] = dx / length;
            r.crops.faceSin[i] = dy / length;
        }
        r.crops.eyeDistances[i] = length * r.crops.faceScales[i];
    }
}

} // namespace engine
