/*
 * Finds faces by scanning a reduced copy of the input once per orientation, then grouping the
 * hits, mapping them to input pixels, locating the eyes and, from level 1 on, searching further
 * parts. The outcome stays in the recogniser's face lists and part results, which the getters read
 * until the next detection or release. A recogniser goes through constructRecognizer,
 * initRecognizer and detectFaces in that order. The stages share currentImage and currentIntegral,
 * so each stage depends on what these point at when it starts.
 */
#include "engine/detect/face_recognizer.h"

#include "engine/detect/candidate_grouping.h"
#include "engine/detect/face_parts.h"
#include "engine/detect/face_textures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace engine {

namespace {

// Face search area as fractions of the reduced image.
constexpr float kFaceSearchArea[4] = {0.02f, 0.05f, 0.96f, 0.9f};

// Face window sizes as fractions of the reduced image's short side, for a
// face classifier 20 pixels wide (scaled by the actual width / 20).
constexpr double kFaceScaleBase[kFaceScaleFactorCount] = {
    0.8, 0.7, 0.6, 0.5, 0.4, 0.35, 0.3, 0.25, 0.2, 0.15, 0.1, 0.075};
constexpr double kFaceScaleWidth = 20.0;

// Grouping and suppression tolerances of the face lists.
constexpr float kGroupPositionTolerance = 0.2f;
constexpr float kGroupSizeTolerance = 0.5f;
constexpr float kSuppressPositionTolerance = 0.5f;
constexpr float kSuppressSizeTolerance = 1.0f;

// True when the face and eye slots hold loaded classifiers; a recogniser
// whose loading failed part-way reports no face.
bool classifiersReady(const FaceRecognizer& r)
{
    for (int32_t slot : {kFaceUprightSlot, kFaceTrunkSlot, kFaceTiltSlot, kFaceTiltMirrorSlot, kEyeSlot})
        if (!machineLoaded(r.classifiers[slot]))
            return false;
    return true;
}

template<typename T>
void freeVector(std::vector<T>& v)
{
    // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<T>().swap(v);
}

// The part stage's per-face results.
void clearFaceScores(FaceRecognizer& r)
{
    r.attributes = FaceAttributeScores{};
}

void clearFaceResults(FaceRecognizer& r)
{
    // The textures are raw arrays owned by the crops, so they must be deleted before the
    // assignment below overwrites the pointers. A texture already freed has a null pointer, which
    // delete[] ignores.
    for (RgbaImage& texture : r.crops.faceTextures)
        delete[] texture.pixels;
    r.crops = FaceCrops{};
    clearFaceScores(r);
}

// Planes: gray plane and integral image of the reduced image, which becomes
// the image the scanners work on.
void buildDetectionPlanes(FaceRecognizer& r, RgbaImage& small)
{
    // Both sides are widened before the product, so it is not computed in 32 bits.
    const size_t pixels = static_cast<size_t>(small.width) * static_cast<size_t>(small.height);
    r.grayPlane.resize(pixels);
    r.integralImage.resize(pixels);
    toGrayPlane(small, r.grayPlane.data());
    buildIntegralImage(r.grayPlane.data(), r.integralImage.data(), small);
    // These pointers are borrowed: small is a local of detectFaces, which resets them before it
    // returns.
    r.currentImage = &small;
    r.currentIntegral = r.integralImage.data();
}

// Scan set-up: the face search area in pixels of the reduced image.
void setFaceSearchArea(FaceRecognizer& r, const RgbaImage& small, int32_t area[4])
{
    // The four values are start x, start y, width and height. A 200 x 300 reduced image gives 4,
    // 15, 192, 270.
    std::copy(kFaceSearchArea, kFaceSearchArea + 4, r.searchArea);
    const float w = static_cast<float>(small.width), h = static_cast<float>(small.height);
    area[0] = static_cast<int32_t>(r.searchArea[0] * w);
    area[1] = static_cast<int32_t>(r.searchArea[1] * h);
    area[2] = static_cast<int32_t>(r.searchArea[2] * w);
    area[3] = static_cast<int32_t>(r.searchArea[3] * h);
}

// Scan set-up: scale table of the face scan.
void setFaceScanTable(FaceRecognizer& r, const int32_t area[4])
{
    // Reads minWindow and faceScaleCount, so setFaceScanSizes must have run for the current image.
    // The reference point is the middle of the unscaled window: 10, 10 for a 20 x 20 classifier.
    initScanScales(r.faceScaleCount, r.faceScanScales, r.minWindow, 0, kScanStepFactor);
    const int32_t refX = static_cast<int32_t>(r.minWindow * 0.5);
    const int32_t refY = static_cast<int32_t>(r.classifiers[kFaceUprightSlot].windowHeight * 0.5);
    setScanRanges(r, r.faceScaleCount, r.faceScanScales, area, refX, refY);
}

} // namespace

// Face lists: empty face lists with the face classifiers and branches.
void prepareFaceLists(FaceRecognizer& r)
{
    // Each orientation gets the same classifiers and branch angles and differs only in its
    // orientation number. The lists hold pointers into r.classifiers, so they are valid only while
    // r stays in place.
    for (int32_t j = 0; j < kOrientationCount; ++j) {
        CandidateList& list = r.faceLists[j];
        list.candidateCount = 0;
        list.mirror = 0;
        list.listClassifiers[kListBranch0] = &r.classifiers[kFaceUprightSlot];
        list.listClassifiers[kListTrunk] = &r.classifiers[kFaceTrunkSlot];
        list.listClassifiers[kListBranch1] = &r.classifiers[kFaceTiltSlot];
        list.listClassifiers[kListBranch2] = &r.classifiers[kFaceTiltMirrorSlot];
        // A count of at least 1 is what sends scanFaceList to the tree scanners and groupFaceList
        // to the branch-aware grouping.
        list.branchCount = kFaceBranchCount;
        std::fill(list.branchAngles, list.branchAngles + kMaxBranches, 0);
        std::copy(kFaceBranchAngles, kFaceBranchAngles + kFaceBranchCount, list.branchAngles);
        list.orientation = j;
    }
}

// Scan: the scanner of the list's classifier type.
void scanFaceList(FaceRecognizer& r, CandidateList& list)
{
    const bool tree = list.branchCount >= 1;
    // The first branch's type stands for the whole list. The stump type has no separate tree
    // scanner here, and a carry classifier without branches shares the stump cascade. With another
    // type nothing is scanned and the count stays at the 0 set by prepareFaceLists, which reads as
    // no face.
    switch (list.listClassifiers[kListBranch0]->type) {
    case kMachineStump:
        scanStumpCascade(r, list, r.faceScanScales, r.faceScaleCount);
        break;
    case kMachineLookup:
        if (tree)
            scanLookupTree(r, list, r.faceScanScales, r.faceScaleCount, 0);
        else
            scanLookupCascade(r, list, r.faceScanScales, r.faceScaleCount);
        break;
    case kMachineCarry:
        if (tree)
            scanCarryTree(r, list, r.faceScanScales, r.faceScaleCount, 0);
        else
            scanStumpCascade(r, list, r.faceScanScales, r.faceScaleCount);
        break;
    default:
        break;
    }
}

// Grouping: one candidate per face, best first.
void groupFaceList(CandidateList& list)
{
    if (list.branchCount < 1) {
        groupCandidatesFlat(list, kGroupPositionTolerance, kGroupSizeTolerance);
        suppressOverlapsFlat(list, kSuppressPositionTolerance, kSuppressSizeTolerance);
    } else {
        groupCandidates(list, kGroupPositionTolerance, kGroupSizeTolerance);
        suppressOverlaps(list, kSuppressPositionTolerance, kSuppressSizeTolerance);
    }
    // Sorting comes last, on the groups that survived suppression, because detectInOrientation
    // later cuts the list to its first entry.
    sortCandidates(list);
}

namespace {

// Eyes: textures and eyes of every face of orientation j; faces without
// both eyes are dropped.
void findEyes(FaceRecognizer& r, int32_t j)
{
    CandidateList& list = r.faceLists[j];
    prepareFaceBuffers(r, list);
    makeRotTexture(r, list, 0);
    detectEyes(r, r.faceLists, j);
    // The eyes are found in texture coordinates and converted here with the geometry in r.crops.
    // Faces are dropped only at the end, so the steps before it still see the list that the
    // textures were made for.
    mapResultsToImage(r, list, r.partResults[kEyeGroup][j].data(), kEyeListsPerFace);
    freeFaceTextures(r, list);
    keepFacesWithEyes(r, r.faceLists, j);
}

// The orientation step for orientation j: scan, grouping, eyes, parts. Returns true when the orientation loop goes on.
bool detectInOrientation(FaceRecognizer& r, int32_t j, RgbaImage& small, const int32_t area[4], float k)
{
    const std::clock_t start = std::clock();
    CandidateList& list = r.faceLists[j];
    // Set again on every pass, so that the scan reads the reduced image whatever the previous
    // orientation's eye and part stages left here.
    r.currentImage = &small;
    r.currentIntegral = r.integralImage.data();
    std::copy(area, area + 4, list.listArea);

    scanFaceList(r, list);
    std::printf("%d face detection num %d\n", j, list.candidateCount);
    // Without a hit, upright-only mode ends the loop, while the other modes try the next
    // orientation.
    if (list.candidateCount == 0)
        return r.mode != kModeUprightOnly;

    // Recorded as soon as the scan has hits, before the eye check. r.found is set later, once a
    // face with both eyes remains, so the two can differ.
    r.foundOrientation = j;
    groupFaceList(list);
    // From here on the list is in input pixels; before this call it is in pixels of the reduced
    // image.
    mapListToInput(list, k);
    for (int32_t n = 0; n < list.candidateCount; ++n)
        std::printf("face %d / %d rot %d\n", n, list.candidateCount - 1, list.auxValues[n]);
    std::printf("time face detection per 90deg %d end %f msec pRectNum %d\n", j, msecSince(start), list.candidateCount);

    const std::clock_t eyeStart = std::clock();
    findEyes(r, j);
    // At most one face per orientation goes on to the part stage and to the getters; an empty list
    // stays empty.
    list.candidateCount = std::min(list.candidateCount, 1);
    std::printf(
        "time eye detection per 90deg %d end %f msec pRectNum %d\n", j, msecSince(eyeStart), list.candidateCount);
    if (list.candidateCount == 0)
        return r.mode != kModeUprightOnly;

    r.found = 1;
    if (r.level >= 1)
        searchPartsAndAttributes(r, j);
    // After a face is found, only the all-orientations mode continues; first-found and
    // upright-only stop here.
    return r.mode == kModeAllOrientations;
}

} // namespace

// The cleared initialised flag makes releaseRecognizer return at once, so destroying a recogniser
// that was never initialised does nothing.
void constructRecognizer(FaceRecognizer& r)
{
    r.initialised = 0;
    r.found = 0;
    r.reserved = 0;
    r.foundOrientation = -1;
}

int32_t initRecognizer(FaceRecognizer& r, int32_t mode, int32_t level, const char* baseDirectory)
{
    // Set before anything can fail, so that releaseRecognizer also frees what a failed
    // initialisation had already loaded.
    r.initialised = 1;
    r.orientationCount = kOrientationCount;
    const char* base = baseDirectory ? baseDirectory : "";
    // The comparison includes equality because the terminating zero needs a byte too: a buffer of
    // N bytes takes at most N - 1 characters. A null directory counts as an empty one.
    if (std::strlen(base) >= sizeof r.baseDirectory) {
        std::fprintf(stderr, "initMachine error: base directory too long %s\n", base);
        return 1;
    }
    std::strcpy(r.baseDirectory, base);
    // An unknown mode is not an error; it leaves r.mode as it was.
    if (mode == kModeUprightOnly || mode == kModeFirstFound || mode == kModeAllOrientations)
        r.mode = mode;
    r.level = level;
    r.customScales = 0;
    r.customArea = 0;

    const int32_t code = initMachine(r);
    if (code != 0) {
        std::fprintf(stderr, "initMachine error\n");
        return code;
    }
    // Initialising again discards the planes, crops, scores and part results of earlier
    // detections.
    freeVector(r.integralImage);
    freeVector(r.grayPlane);
    clearFaceResults(r);
    releaseRunResults(r);
    return 0;
}

int32_t setFaceScanSizes(FaceRecognizer& r, int32_t shortSide)
{
    // Also the input of setFaceScanTable, which must therefore run after this method.
    r.minWindow = r.classifiers[kFaceUprightSlot].windowWidth;
    const double d = r.minWindow / kFaceScaleWidth;
    int32_t count = 0;
    for (int32_t i = 0; i < kFaceScaleFactorCount; ++i) {
        r.scaleFactors[i] = static_cast<float>(d * kFaceScaleBase[i]);
        const int32_t size = static_cast<int32_t>(static_cast<float>(shortSide) * r.scaleFactors[i]);
        // The factors descend, so the first size below the classifier's own window ends the table.
        // With a 20-pixel window and a short side of 200, the sizes run 160, 140, 120 and so on
        // down to 20; the next, 15, stops the loop with 11 scales.
        if (size < r.minWindow)
            break;
        r.faceScanScales[count].scanWidth = size;
        r.faceScanScales[count].scanHeight = size;
        ++count;
    }
    r.faceScaleCount = count;
    return count;
}

void prepareFaceScan(FaceRecognizer& r, const RgbaImage& small, int32_t area[4])
{
    setFaceSearchArea(r, small, area);
    setFaceScanSizes(r, std::min(small.width, small.height));
    setFaceScanTable(r, area);
}

// Scales in place, so it may be applied only once per list. Centres keep their fraction while
// rectangles are cut towards zero: with k = 2.5, a value of 33 becomes 82.5 in a centre and 82 in
// a rectangle.
void mapListToInput(CandidateList& list, float k)
{
    for (int32_t n = 0; n < list.candidateCount; ++n) {
        list.centres[n][0] *= k;
        list.centres[n][1] *= k;
        for (int32_t q = 0; q < 4; ++q)
            list.rects[n][q] = static_cast<int32_t>(static_cast<float>(list.rects[n][q]) * k);
    }
}

int32_t detectFaces(FaceRecognizer& r, RgbaImage& image)
{
    // Results of the previous detection go first, so that a detection that
    // cannot run reports no face.
    for (CandidateList& list : r.faceLists)
        list.candidateCount = 0;
    releaseRunResults(r);
    clearFaceScores(r);
    r.found = 0;
    r.foundOrientation = -1;
    // Returns 0 here as well as after a full run, so callers learn whether there is a face from
    // getFaceNum, not from the return value.
    if (!classifiersReady(r) || image.width <= 0 || image.height <= 0 || !image.pixels)
        return 0;

    // Reduction: the short side to 200 pixels.
    r.inputImage = &image;
    const int32_t shortSide = std::min(image.width, image.height);
    // Input pixels per reduced pixel, used again to map the faces back. An input of 600 x 400
    // gives k = 2 and a reduced image of 300 x 200; a short side under 200 gives k below 1.
    const float k = static_cast<float>(shortSide) / kDetectionSide;
    RgbaImage small;
    resizeByFactor(image, small, k);

    buildDetectionPlanes(r, small);
    int32_t area[4];
    prepareFaceScan(r, small, area);
    prepareFaceLists(r);

    for (int32_t j = 0; j < r.orientationCount && j < kOrientationCount; ++j)
        if (!detectInOrientation(r, j, small, area, k))
            break;

    // The reduced pixels belong to this call. The pointers are cleared with them, since small goes
    // out of scope and the input image belongs to the caller.
    delete[] small.pixels;
    r.currentImage = nullptr;
    r.currentIntegral = nullptr;
    r.inputImage = nullptr;
    return 0;
}

int32_t getFaceNum(FaceRecognizer& r, int32_t orientation)
{
    // An orientation out of range counts as having no faces, which also makes getFaceRect and
    // getEyePoints return 1 for it before they index anything.
    if (orientation < 0 || orientation >= kOrientationCount)
        return 0;
    return r.faceLists[orientation].candidateCount;
}

int32_t getFaceRect(FaceRecognizer& r, int32_t out[4], int32_t face, int32_t orientation)
{
    if (face < 0 || face >= getFaceNum(r, orientation))
        return 1;
    std::copy(r.faceLists[orientation].rects[face], r.faceLists[orientation].rects[face] + 4, out);
    return 0;
}

int32_t getEyePoints(FaceRecognizer& r, float out[4], int32_t face, int32_t orientation)
{
    if (face < 0 || face >= getFaceNum(r, orientation))
        return 1;
    const std::vector<CandidateList>& eyes = r.partResults[kEyeGroup][orientation];
    // The eye lists lie face after face, so face n needs at least (n + 1) * kEyeListsPerFace of
    // them. The output is x, y of the first eye, then x, y of the second, in image coordinates.
    if (eyes.size() < static_cast<size_t>(kEyeListsPerFace) * (face + 1))
        return 1;
    const CandidateList& eye0 = eyes[kEyeListsPerFace * face];
    const CandidateList& eye1 = eyes[kEyeListsPerFace * face + 1];
    out[0] = eye0.centres[0][0];
    out[1] = eye0.centres[0][1];
    out[2] = eye1.centres[0][0];
    out[3] = eye1.centres[0][1];
    return 0;
}

void releaseRunResults(FaceRecognizer& r)
{
    for (auto& group : r.partResults)
        for (std::vector<CandidateList>& lists : group)
            freeVector(lists);
}

void releaseRecognizer(FaceRecognizer& r)
{
    // A second release returns here, so destroyRecognizer may follow an explicit release. After
    // releasing, initRecognizer can be called again on the same object.
    if (r.initialised != 1)
        return;
    freeVector(r.integralImage);
    freeVector(r.grayPlane);
    for (MachineParam& slot : r.classifiers)
        releaseMachine(slot);
    releaseRunResults(r);
    clearFaceResults(r);
    for (CandidateList& list : r.faceLists)
        list.candidateCount = 0;
    r.initialised = 0;
    r.found = 0;
}

void destroyRecognizer(FaceRecognizer& r)
{
    releaseRecognizer(r);
}

} // namespace engine
