#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Boosted cascade classifiers and their files ("machineParam.data").
//
// A classifier file is a headerless sequence of 32-bit little-endian fields
// (int32 or float32). The first field is the classifier type, which decides
// the fields that follow (n stages, f features, b table bins, k geometry
// stride):
//
//   type                                 all
//   bins b, range H, shift               type 1
//   window width, window height          all
//   reference x, y, size                 all
//   stage count n                        all
//   learners per stage       int32[n]    all
//   stage thresholds         float[n]    all
//   carry thresholds         float[n]    all
//   parent threshold         float       all
//   carry weights            float[n]    type 0
//   parent weight            float       type 0
//   feature count f          int32       all
//   learner weights          float[f]    types 0 and -1
//   stump thresholds         float[f]    types 0 and -1
//   polarities               int32[f]    types 0 and -1
//   table                    float[b*f]  type 1
//   geometry stride k        int32       all
//   geometry                 int32[f*k]  all
//
// Learners are numbered through the stages in order and learner i uses
// feature i; a feature's first four geometry integers are two points
// (x0, y0), (x1, y1) of the classifier window, further ones are carried.
namespace engine {

struct FaceRecognizer;

// Classifier types (the first field of a file).
constexpr int32_t kMachineLookup = 1; // look-up-table learners, carry by value
constexpr int32_t kMachineCarry = 0;  // stump learners, carry by stage decision
constexpr int32_t kMachineStump = -1; // stump learners, no carry

// Geometry integers of a feature that the scanners use: x0, y0, x1, y1.
constexpr int32_t kFeaturePointInts = 4;

// Largest accepted window side and file size: a classifier window is a few
// dozen pixels and a trained file a few hundred kilobytes.
constexpr int32_t kMaxMachineWindowSide = 4096;
constexpr int64_t kMaxMachineFileBytes = 64 * 1024 * 1024;

// One loaded classifier. The record owns every array it points to (new[] /
// delete[], released by releaseMachine). It is not copied: the recogniser
// keeps its classifiers in fixed slots and refers to them by address.
struct MachineParam {
    MachineParam* parentClassifier = nullptr;
    int32_t* stageLearnerCounts = nullptr; // [stageCount]
    float* stageThresholds = nullptr;      // [stageCount]
    float* carryThresholds = nullptr;      // [stageCount]
    float* carryWeights = nullptr;         // [stageCount], type 0
    float parentThreshold = 0.0f;
    float parentWeight = 0.0f; // type 0
    int32_t type = 0;
    int32_t tableRange = 0; // H, type 1
    int32_t tableBins = 0;  // b, type 1
    int32_t tableShift = 0; // type 1
    float* table = nullptr; // [tableBins * featureCount], type 1
    int32_t featureCount = 0;
    int32_t geometryStride = 0;       // k
    float* learnerWeights = nullptr;  // [featureCount], types 0 and -1
    int32_t* geometry = nullptr;      // [featureCount * geometryStride]
    float* stumpThresholds = nullptr; // [featureCount], types 0 and -1
    int32_t* polarities = nullptr;    // [featureCount], types 0 and -1
    int32_t stageCount = 0;
    int32_t referenceX = 0;
    int32_t referenceY = 0;
    int32_t referenceSize = 0;
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    int32_t windowArea = 0;

    // Work of the scanners, rewritten for every scan scale: the feature
    // points scaled to the scale ([featureCount * geometryStride], first
    // four integers of each feature), the scaled reference point, and per
    // feature the integral-image offsets of its two blocks
    // ([2 * featureCount]) with the farthest column and row a window reads.
    int32_t* scaledGeometry = nullptr;
    int32_t scaledReferenceX = 0;
    int32_t scaledReferenceY = 0;
    int32_t* blockOffsets = nullptr;
    int32_t scaledExtentX = 0;
    int32_t scaledExtentY = 0;
};

// True once a classifier file has been read into m.
bool machineLoaded(const MachineParam& m);

// Reads the classifier file at path into m.
// ensures: 0 when the file was read whole: every count fits the file's size,
//   the type is 1, 0 or -1, the window sides are positive, the learners per
//   stage add up to the feature count, every feature point lies inside the
//   window, every table index stays inside its bins and no byte follows the
//   geometry. m's previous arrays are released and m holds the file.
//   1 otherwise, with "cannot open <path>" when the file cannot be opened or
//   a line naming the file and the fault on standard error; m is then left
//   as it was.
int32_t readMachine(MachineParam& m, const char* path);

// The checks and decoding of readMachine on a file's bytes already in
// memory; name stands for the file in the error line.
int32_t decodeMachine(MachineParam& m, const uint8_t* bytes, size_t size, const char* name);

// Frees m's arrays and clears the record. The slot stays where it is.
void releaseMachine(MachineParam& m);

// The file bytes of m in the layout above (the inverse of readMachine), for
// the tools that train and write classifiers.
// requires: m holds consistent counts and arrays for its type.
std::vector<uint8_t> encodeMachine(const MachineParam& m);

// Classifier slots of the recogniser.
constexpr int32_t kClassifierSlotCount = 40;
constexpr int32_t kFaceUprightSlot = 0;    // face branch, angle 0
constexpr int32_t kFaceTrunkSlot = 1;      // face trunk, evaluated first
constexpr int32_t kFaceTiltSlot = 2;       // face branch, angle 20
constexpr int32_t kFaceTiltMirrorSlot = 3; // the same file, evaluated mirrored (angle -20)
constexpr int32_t kEyeSlot = 4;

// Part and attribute classifier slots of levels 1 and above. The lip
// searches are trunk-and-branch trees: a trunk that screens each window and
// one branch for the closed and one for the open lips. Slots 6 and 7 are
// never loaded.
constexpr int32_t kMouthRectSlot = 5;
constexpr int32_t kLipCloseSlot = 8;
constexpr int32_t kLipTrunkSlot = 9;
constexpr int32_t kLipOpenSlot = 10;
constexpr int32_t kLip1CloseSlot = 11;
constexpr int32_t kLip1TrunkSlot = 12;
constexpr int32_t kLip1OpenSlot = 13;
constexpr int32_t kNoseRectSlot = 14;
constexpr int32_t kEyebrowSlot = 15;
constexpr int32_t kEyeballSize0Slot = 16;
constexpr int32_t kEyeballSize1Slot = 17;
constexpr int32_t kEyeScale0Slot = 18; // eyescale0 .. eyescale3 in 18 .. 21
constexpr int32_t kNoseScaleSlot = 22;
constexpr int32_t kNostrilSlot = 23;
constexpr int32_t kForeheadClassifierSlot = 24;
constexpr int32_t kNostrilCaveSlot = 25;
constexpr int32_t kMouthScale0Slot = 26; // mouthscale0 .. mouthscale2 in 26 .. 28
constexpr int32_t kChinSlot = 29;
constexpr int32_t kFaceWidth0Slot = 30; // fw0 .. fw2 in 30 .. 32
constexpr int32_t kEyebrowWidth0Slot = 33;
constexpr int32_t kEyebrowWidth1Slot = 34;
// Attribute classifiers: they judge a vector of box averages sampled around
// a face point instead of scanning windows.
constexpr int32_t kGenderSlot = 35;
constexpr int32_t kBeardSlot = 36; // "hige"
constexpr int32_t kHairMaleShortSlot = 37;
constexpr int32_t kHairMaleLongSlot = 38;
constexpr int32_t kHairFemaleFlatSlot = 39;

// The part and attribute classifier files of levels 1 and above, in loading
// order: the directory under "paramBoostInherit/" and the slot.
struct PartClassifierFile {
    const char* name;
    int32_t slot;
};
constexpr int32_t kPartClassifierCount = 33;
constexpr PartClassifierFile kPartClassifierFiles[kPartClassifierCount] = {
    {"mouthrect", kMouthRectSlot},
    {"noserect", kNoseRectSlot},
    {"eyebrow", kEyebrowSlot},
    {"eyeballsize0", kEyeballSize0Slot},
    {"eyeballsize1", kEyeballSize1Slot},
    {"eyescale0", kEyeScale0Slot},
    {"eyescale1", kEyeScale0Slot + 1},
    {"eyescale2", kEyeScale0Slot + 2},
    {"eyescale3", kEyeScale0Slot + 3},
    {"nosescale", kNoseScaleSlot},
    {"mouthscale0", kMouthScale0Slot},
    {"mouthscale1", kMouthScale0Slot + 1},
    {"mouthscale2", kMouthScale0Slot + 2},
    {"chin", kChinSlot},
    {"fw0", kFaceWidth0Slot},
    {"fw1", kFaceWidth0Slot + 1},
    {"fw2", kFaceWidth0Slot + 2},
    {"eyebrowwid0", kEyebrowWidth0Slot},
    {"eyebrowwid1", kEyebrowWidth1Slot},
    {"gender", kGenderSlot},
    {"hige", kBeardSlot},
    {"hair_male_short0", kHairMaleShortSlot},
    {"hair_male_long0", kHairMaleLongSlot},
    {"hair_female_flat0", kHairFemaleFlatSlot},
    {"lip/close_open", kLipTrunkSlot},
    {"lip/close", kLipCloseSlot},
    {"lip/open", kLipOpenSlot},
    {"lip1/close_open", kLip1TrunkSlot},
    {"lip1/close", kLip1CloseSlot},
    {"lip1/open", kLip1OpenSlot},
    {"nostril", kNostrilSlot},
    {"nostrilcave", kNostrilCaveSlot},
    {"forehead", kForeheadClassifierSlot},
};

// Loads the classifiers of r's level into r's slots: the face trunk, the
// upright face, the tilted face twice and the eye from boostParamPaths (in
// that order); at level 1 or more then the 33 part and attribute classifiers
// from r.baseDirectory + "paramBoostInherit/<name>/machineParam.data".
// ensures: 0 when all loaded. 1 at the first file that fails, after printing
//   "readMachine error <path>"; slots loaded before stay loaded, the failing
//   one and all later in this order are empty (a recogniser with an empty
//   face or eye slot finds no face).
int32_t initMachine(FaceRecognizer& r);

} // namespace engine
