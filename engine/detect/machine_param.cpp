/*
 * Loads, checks, frees and writes boosted classifier files, and fills a recogniser's slots from
 * them. A file is read whole into memory, then a bounds-checked cursor walks its fields in order
 * into a temporary record, which replaces the caller's record only after the last check has
 * passed. The encoder writes the same fields in the same order, so the two must change together.
 * Slot loading runs the face and eye files first and the part files after them, and on a failure
 * empties the failing slot and those that follow.
 */
#include "engine/detect/machine_param.h"

#include "engine/detect/engine_paths.h"
#include "engine/detect/face_recognizer.h"

#include <cstdio>
#include <cstring>

namespace engine {

namespace {

constexpr int64_t kFieldBytes = 4;

// Face and eye classifiers, in loading order: path index and slot.
struct FaceClassifierFile {
    // Index into boostParamPaths. Index 2 appears twice in the table below, so that file is read
    // twice and both tilt slots own separate arrays.
    int32_t path;
    int32_t slot;
};
constexpr FaceClassifierFile kFaceClassifierFiles[] = {
    {0, kFaceTrunkSlot},
    {1, kFaceUprightSlot},
    {2, kFaceTiltSlot},
    {2, kFaceTiltMirrorSlot},
    {3, kEyeSlot},
};

// Cursor over the bytes of a classifier file. Every read checks the bytes
// left first, so a count is never trusted before the file is known to hold
// what it announces.
struct FieldReader {
    // at and left move together: whatever advances at by some bytes must take the same number from
    // left, or the bounds check no longer holds.
    const uint8_t* at;
    int64_t left;
    const char* fault = nullptr;

    bool fail(const char* why)
    {
        // The first fault is kept, since later ones would only follow from it. Returning false
        // lets callers write "return fail(...)".
        if (!fault)
            fault = why;
        return false;
    }

    static uint32_t word(const uint8_t* p)
    {
        // Built byte by byte, so the result does not depend on the machine's byte order: 01 02 00
        // 00 gives 1 + 2 * 256 = 513. The casts come before the shifts because a byte promoted to
        // int could overflow when shifted by 24.
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
            static_cast<uint32_t>(p[3]) << 24;
    }

    bool has(int64_t count)
    {
        // Dividing the bytes left, rather than multiplying count, cannot overflow for a huge
        // count. With 10 bytes left, 10 / 4 = 2, so a count of 3 is refused.
        if (count < 0 || count > left / kFieldBytes)
            return fail("the file is shorter than its counts");
        return true;
    }

    bool readWords(uint32_t* out, int64_t count)
    {
        if (!has(count))
            return false;
        for (int64_t i = 0; i < count; ++i, at += kFieldBytes)
            out[i] = word(at);
        left -= count * kFieldBytes;
        return true;
    }

    bool readInt(int32_t& v)
    {
        // v is assigned only after a successful read, so it keeps its old value when the file ends
        // early.
        uint32_t w = 0;
        if (!readWords(&w, 1))
            return false;
        v = static_cast<int32_t>(w);
        return true;
    }

    bool readFloat(float& v)
    {
        uint32_t w = 0;
        if (!readWords(&w, 1))
            return false;
        // Copies the bit pattern; a cast from w would convert the integer's value instead.
        std::memcpy(&v, &w, sizeof v);
        return true;
    }

    // Allocates count values and fills them; the count is checked against
    // the bytes left before anything is allocated.
    template<typename T>
    bool readArray(T*& out, int64_t count)
    {
        static_assert(sizeof(T) == kFieldBytes);
        if (!has(count))
            return false;
        // Overwrites out without freeing it, so out must not own an array yet. A count of 0 still
        // allocates an empty array, which is released like the others.
        out = new T[count];
        for (int64_t i = 0; i < count; ++i, at += kFieldBytes) {
            const uint32_t w = word(at);
            std::memcpy(&out[i], &w, sizeof w);
        }
        left -= count * kFieldBytes;
        return true;
    }
};

// Reads the fields of one file in order into m (which starts empty).
// Arrays read before a fault stay in m for the caller to release.
bool readFields(FieldReader& in, MachineParam& m)
{
    // The && chains below stop at the first failed read, and their order is the field order of the
    // file.
    if (!in.readInt(m.type))
        return false;
    if (m.type != kMachineLookup && m.type != kMachineCarry && m.type != kMachineStump)
        return in.fail("unknown classifier type");
    if (m.type == kMachineLookup && !(in.readInt(m.tableBins) && in.readInt(m.tableRange) && in.readInt(m.tableShift)))
        return false;
    if (!(in.readInt(m.windowWidth) && in.readInt(m.windowHeight) && in.readInt(m.referenceX) &&
            in.readInt(m.referenceY) && in.readInt(m.referenceSize) && in.readInt(m.stageCount)))
        return false;
    // Besides rejecting empty windows, the upper limit keeps the area computed at the end within
    // an int32: 4096 * 4096 is 16777216.
    if (m.windowWidth <= 0 || m.windowHeight <= 0 || m.windowWidth > kMaxMachineWindowSide ||
        m.windowHeight > kMaxMachineWindowSide)
        return in.fail("the window size is not positive or too large");
    if (m.stageCount < 1)
        return in.fail("the stage count is not positive");
    // Counts are widened to 64 bits before they are multiplied, so products such as f * k cannot
    // wrap and slip past the size check.
    const int64_t n = m.stageCount;
    if (!(in.readArray(m.stageLearnerCounts, n) && in.readArray(m.stageThresholds, n) &&
            in.readArray(m.carryThresholds, n) && in.readFloat(m.parentThreshold)))
        return false;
    if (m.type == kMachineCarry && !(in.readArray(m.carryWeights, n) && in.readFloat(m.parentWeight)))
        return false;
    if (!in.readInt(m.featureCount))
        return false;
    const int64_t f = m.featureCount;
    if (f < 0)
        return in.fail("the feature count is negative");
    // Learners are numbered through the stages, so the sum must match f exactly or a stage would
    // index past the per-feature arrays. Negative counts are refused one by one, as they could
    // cancel out in the sum.
    int64_t learners = 0;
    for (int64_t j = 0; j < n; ++j) {
        if (m.stageLearnerCounts[j] < 0)
            return in.fail("a stage has a negative learner count");
        learners += m.stageLearnerCounts[j];
    }
    if (learners != f)
        return in.fail("the learners per stage do not add up to the feature count");

    if (m.type == kMachineLookup) {
        // The largest index, (2 * range - 1) >> shift, must lie below the bin count. With range
        // 128 and shift 4 it is 255 >> 4 = 15, so 16 bins pass and 15 do not. The range tests come
        // first because || stops there, which keeps the shift itself valid.
        if (m.tableBins < 1 || m.tableRange < 1 || m.tableShift < 0 || m.tableShift > 30 ||
            ((2 * static_cast<int64_t>(m.tableRange) - 1) >> m.tableShift) >= m.tableBins)
            return in.fail("the table range does not fit its bins");
        if (!in.readArray(m.table, static_cast<int64_t>(m.tableBins) * f))
            return false;
    } else if (!(in.readArray(m.learnerWeights, f) && in.readArray(m.stumpThresholds, f) &&
                   in.readArray(m.polarities, f))) {
        return false;
    }

    if (!in.readInt(m.geometryStride))
        return false;
    // The point check below reads p[0] to p[3], so a smaller stride would run into the next
    // feature or past the array.
    if (m.geometryStride < kFeaturePointInts)
        return in.fail("the geometry stride is below four");
    const int64_t k = m.geometryStride;
    if (!in.readArray(m.geometry, f * k))
        return false;
    for (int64_t i = 0; i < f; ++i) {
        const int32_t* p = m.geometry + i * k;
        for (int32_t point = 0; point < 2; ++point) {
            const int32_t x = p[2 * point], y = p[2 * point + 1];
            if (x < 0 || x >= m.windowWidth || y < 0 || y >= m.windowHeight)
                return in.fail("a feature point lies outside the window");
        }
    }
    // Leftover bytes mean that the counts do not describe this file, even though each read
    // succeeded.
    if (in.left != 0)
        return in.fail("bytes follow the geometry");

    // What follows is derived or working storage and not part of the file. The two arrays are left
    // uninitialised, so they must be filled before they are read.
    m.windowArea = m.windowWidth * m.windowHeight;
    m.scaledGeometry = new int32_t[f * k];
    m.blockOffsets = new int32_t[2 * f];
    m.parentClassifier = nullptr;
    return true;
}

template<typename T>
void freeArray(T*& p)
{
    // delete[] accepts null, and clearing the pointer makes a second release harmless.
    delete[] p;
    p = nullptr;
}

void putWord(std::vector<uint8_t>& out, uint32_t w)
{
    // Lowest byte first, the inverse of FieldReader::word: 513 becomes 01 02 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(w >> (8 * i)));
}

void putInt(std::vector<uint8_t>& out, int32_t v)
{
    putWord(out, static_cast<uint32_t>(v));
}

void putFloat(std::vector<uint8_t>& out, float v)
{
    uint32_t w;
    std::memcpy(&w, &v, sizeof w);
    putWord(out, w);
}

template<typename T>
void putArray(std::vector<uint8_t>& out, const T* values, int64_t count)
{
    for (int64_t i = 0; i < count; ++i) {
        uint32_t w;
        // Copying bits serves int32 and float arrays alike; T must be four bytes wide. With count
        // 0 values is not touched, so it may be null.
        std::memcpy(&w, &values[i], sizeof w);
        putWord(out, w);
    }
}

// Reads path into slot, or prints the loader's error and returns 1.
int32_t loadSlot(MachineParam& slot, const char* path)
{
    // A failed read leaves the slot's earlier contents in place; initMachine empties it
    // afterwards.
    if (readMachine(slot, path) != 0) {
        std::fprintf(stderr, "readMachine error %s\n", path);
        return 1;
    }
    return 0;
}

} // namespace

bool machineLoaded(const MachineParam& m)
{
    // Both are zero in an empty or released record, and readFields accepts neither unless
    // positive.
    return m.windowWidth > 0 && m.stageCount > 0;
}

int32_t readMachine(MachineParam& m, const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return 1;
    }
    std::vector<uint8_t> bytes;
    // Faults are noted here instead of returned at once, so that every path after a successful
    // open reaches the fclose below.
    const char* fault = nullptr;
    if (std::fseek(file, 0, SEEK_END) != 0) {
        fault = "the file cannot be read";
    } else {
        // The position at the end of the file is its size; ftell gives -1 on failure.
        const long size = std::ftell(file);
        if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0)
            fault = "the file cannot be read";
        else if (size > kMaxMachineFileBytes)
            fault = "the file is too large";
        else {
            bytes.resize(static_cast<size_t>(size));
            // A short read counts as a fault. An empty file passes here with 0 bytes read and is
            // refused by decodeMachine as too short.
            if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
                fault = "the file cannot be read";
        }
    }
    std::fclose(file);

    if (fault) {
        std::fprintf(stderr, "corrupt classifier file %s: %s\n", path, fault);
        return 1;
    }
    return decodeMachine(m, bytes.data(), bytes.size(), path);
}

int32_t decodeMachine(MachineParam& m, const uint8_t* bytes, size_t size, const char* name)
{
    // Decoding into a temporary leaves m untouched when a check fails; the arrays read up to that
    // point are then released.
    MachineParam loaded;
    FieldReader in{bytes, static_cast<int64_t>(size)};
    if (!readFields(in, loaded)) {
        releaseMachine(loaded);
        std::fprintf(stderr, "corrupt classifier file %s: %s\n", name, in.fault);
        return 1;
    }
    // The old arrays must go before the assignment, which would otherwise overwrite their last
    // pointers. The assignment hands the new arrays to m, and loaded has no destructor that would
    // free them again. It also sets parentClassifier to null, so a link to a parent has to be made
    // after loading.
    releaseMachine(m);
    m = loaded;
    return 0;
}

void releaseMachine(MachineParam& m)
{
    freeArray(m.stageLearnerCounts);
    freeArray(m.stageThresholds);
    freeArray(m.carryThresholds);
    freeArray(m.carryWeights);
    freeArray(m.learnerWeights);
    freeArray(m.stumpThresholds);
    freeArray(m.polarities);
    freeArray(m.table);
    freeArray(m.geometry);
    freeArray(m.scaledGeometry);
    freeArray(m.blockOffsets);
    // Resets the counts along with the pointers, so machineLoaded turns false. The parent
    // classifier is unlinked here, not freed.
    m = MachineParam{};
}

std::vector<uint8_t> encodeMachine(const MachineParam& m)
{
    std::vector<uint8_t> out;
    const int64_t n = m.stageCount;
    const int64_t f = m.featureCount;
    // The field order must match readFields. Derived values and the scanners' working arrays are
    // left out, since loading creates them anew.
    putInt(out, m.type);
    if (m.type == kMachineLookup) {
        putInt(out, m.tableBins);
        putInt(out, m.tableRange);
        putInt(out, m.tableShift);
    }
    for (int32_t v : {m.windowWidth, m.windowHeight, m.referenceX, m.referenceY, m.referenceSize, m.stageCount})
        putInt(out, v);
    putArray(out, m.stageLearnerCounts, n);
    putArray(out, m.stageThresholds, n);
    putArray(out, m.carryThresholds, n);
    putFloat(out, m.parentThreshold);
    if (m.type == kMachineCarry) {
        putArray(out, m.carryWeights, n);
        putFloat(out, m.parentWeight);
    }
    putInt(out, m.featureCount);
    if (m.type == kMachineLookup) {
        putArray(out, m.table, static_cast<int64_t>(m.tableBins) * f);
    } else {
        putArray(out, m.learnerWeights, f);
        putArray(out, m.stumpThresholds, f);
        putArray(out, m.polarities, f);
    }
    putInt(out, m.geometryStride);
    putArray(out, m.geometry, f * m.geometryStride);
    return out;
}

int32_t initMachine(FaceRecognizer& r)
{
    constexpr int32_t kFaceFiles = sizeof kFaceClassifierFiles / sizeof kFaceClassifierFiles[0];
    constexpr int32_t kPartFiles = kPartClassifierCount;
    // After a failure the failing slot and every later one are emptied, so
    // that the slots hold exactly what this call loaded.
    auto failFrom = [&r](int32_t faceFile, int32_t partFile) {
        // Called with (i, 0) for a face file, this empties the later face slots and the whole part
        // list; with (kFaceFiles, i) the face loop does nothing and the face slots stay loaded.
        for (int32_t i = faceFile; i < kFaceFiles; ++i)
            releaseMachine(r.classifiers[kFaceClassifierFiles[i].slot]);
        for (int32_t i = partFile; i < kPartFiles; ++i)
            releaseMachine(r.classifiers[kPartClassifierFiles[i].slot]);
        return 1;
    };

    for (int32_t i = 0; i < kFaceFiles; ++i)
        if (loadSlot(r.classifiers[kFaceClassifierFiles[i].slot], boostParamPaths[kFaceClassifierFiles[i].path]) != 0)
            return failFrom(i, 0);
    // Below level 1 the face and eye classifiers are enough, and the part slots are not touched.
    if (r.level < 1)
        return 0;

    char path[kDataPathSize];
    for (int32_t i = 0; i < kPartFiles; ++i) {
        const PartClassifierFile& file = kPartClassifierFiles[i];
        // The directory is joined without a separator, so baseDirectory must bring its own.
        const int written =
            std::snprintf(path, sizeof path, "%sparamBoostInherit/%s/machineParam.data", r.baseDirectory, file.name);
        // snprintf returns the length the full path needs, so a value of at least the buffer size
        // means it was cut short. Opening a truncated path could read the wrong file; the message
        // gives the classifier's name instead.
        if (written < 0 || static_cast<size_t>(written) >= sizeof path) {
            std::fprintf(stderr, "readMachine error %s (path too long)\n", file.name);
            return failFrom(kFaceFiles, i);
        }
        if (loadSlot(r.classifiers[file.slot], path) != 0)
            return failFrom(kFaceFiles, i);
    }
    return 0;
}

} // namespace engine
