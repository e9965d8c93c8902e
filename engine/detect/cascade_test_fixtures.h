#pragma once

// Classifier files and pictures for the recogniser's tests, written field by
// field in the file layout of machine_param.h (independently of
// encodeMachine, which the tests check against these bytes).

#include "engine/detect/machine_param.h"
#include "engine/detect/rgba_image.h"
#include "tests/support/ScratchDirectory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fixtures {

struct Feature {
    int32_t x0, y0, x1, y1;
};

// A classifier as the tests describe it; geometry stride 4 unless extra
// integers are given per feature.
struct Classifier {
    int32_t type = engine::kMachineLookup;
    int32_t bins = 16, range = 256, shift = 5;
    int32_t windowWidth = 20, windowHeight = 20;
    int32_t referenceX = 10, referenceY = 10, referenceSize = 20;
    std::vector<int32_t> stageLearners;
    std::vector<float> stageThresholds, carryThresholds, carryWeights;
    float parentThreshold = 0.0f, parentWeight = 0.0f;
    std::vector<Feature> features;
    std::vector<float> table;                    // type 1: bins per feature
    std::vector<float> weights, stumpThresholds; // types 0 and -1
    std::vector<int32_t> polarities;
    int32_t extraGeometry = 0; // integers after the four points, each = 7
};

class Bytes {
public:
    Bytes& i(int32_t v)
    {
        uint32_t w;
        std::memcpy(&w, &v, 4);
        return word(w);
    }
    Bytes& f(float v)
    {
        uint32_t w;
        std::memcpy(&w, &v, 4);
        return word(w);
    }
    template<typename T>
    Bytes& all(const std::vector<T>& values)
    {
        for (T v : values)
            if constexpr (std::is_same_v<T, float>)
                f(v);
            else
                i(v);
        return *this;
    }
    std::vector<uint8_t> data;

private:
    Bytes& word(uint32_t w)
    {
        for (int k = 0; k < 4; ++k)
            data.push_back(static_cast<uint8_t>(w >> (8 * k)));
        return *this;
    }
};

inline std::vector<uint8_t> fileBytes(const Classifier& c)
{
    Bytes b;
    b.i(c.type);
    if (c.type == engine::kMachineLookup)
        b.i(c.bins).i(c.range).i(c.shift);
    b.i(c.windowWidth).i(c.windowHeight).i(c.referenceX).i(c.referenceY).i(c.referenceSize);
    b.i(static_cast<int32_t>(c.stageLearners.size())).all(c.stageLearners).all(c.stageThresholds);
    b.all(c.carryThresholds).f(c.parentThreshold);
    if (c.type == engine::kMachineCarry)
        b.all(c.carryWeights).f(c.parentWeight);
    b.i(static_cast<int32_t>(c.features.size()));
    if (c.type == engine::kMachineLookup)
        b.all(c.table);
    else
        b.all(c.weights).all(c.stumpThresholds).all(c.polarities);
    b.i(4 + c.extraGeometry);
    for (const Feature& g : c.features) {
        b.i(g.x0).i(g.y0).i(g.x1).i(g.y1);
        for (int32_t k = 0; k < c.extraGeometry; ++k)
            b.i(7);
    }
    return b.data;
}

// A cascade whose every learner votes +1 when its feature value (mean of
// block 0 minus mean of block 1) is at most `limit` and -1 otherwise, and
// whose stages pass only when all their learners vote +1; a window passing
// every stage scores 0.5. stages[j] is the learner count of stage j. A
// branch of the same shape continuing from a trunk of the same shape also
// scores 0.5.
inline Classifier darkerThan(
    int32_t type, const std::vector<Feature>& features, const std::vector<int32_t>& stages, int32_t limit)
{
    Classifier c;
    c.type = type;
    c.features = features;
    c.stageLearners = stages;
    const int32_t total = static_cast<int32_t>(features.size());
    int32_t cumulative = 0;
    for (size_t j = 0; j < stages.size(); ++j) {
        cumulative += stages[j];
        if (type == engine::kMachineLookup) {
            // Carry by value: stage totals run up the cumulative count.
            c.stageThresholds.push_back(cumulative - 0.5f);
            c.carryThresholds.push_back(0.0f);
        } else if (type == engine::kMachineCarry) {
            // Carry by decision: +1 from a passed previous stage (or trunk).
            c.stageThresholds.push_back(j == 0 ? stages[j] - 0.5f : stages[j] + 0.5f);
            c.carryThresholds.push_back(stages[j] - 0.5f);
            c.carryWeights.push_back(1.0f);
        } else {
            c.stageThresholds.push_back(stages[j] - 0.5f);
            c.carryThresholds.push_back(0.0f);
        }
    }
    // A look-up branch starts with carry trunk total - parent threshold = 0.
    c.parentThreshold = type == engine::kMachineLookup ? static_cast<float>(total) : -1000.0f;
    c.parentWeight = 0.0f;
    for (int32_t i = 0; i < total; ++i) {
        if (type == engine::kMachineLookup) {
            // Bin k holds the values (k << shift) - range ... ((k + 1) << shift) - range - 1.
            for (int32_t k = 0; k < c.bins; ++k)
                c.table.push_back((((k + 1) << c.shift) - c.range - 1) <= limit ? 1.0f : -1.0f);
        } else {
            c.weights.push_back(1.0f);
            c.stumpThresholds.push_back(static_cast<float>(limit));
            c.polarities.push_back(1);
        }
    }
    return c;
}

using test_support::ScratchDirectory;

// Reads the classifier c into m through a file, as the recogniser does.
inline bool loadClassifier(engine::MachineParam& m, const Classifier& c)
{
    ScratchDirectory dir;
    return engine::readMachine(m, dir.write("machineParam.data", fileBytes(c)).c_str()) == 0;
}

// A classifier slot released at the end of the test.
struct Slot {
    engine::MachineParam m;
    Slot() = default;
    explicit Slot(const Classifier& c)
    {
        if (!loadClassifier(m, c))
            std::abort();
    }
    ~Slot() { engine::releaseMachine(m); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
};

// An opaque gray image of the given size, every pixel `level`.
struct GrayPicture {
    GrayPicture(int32_t width, int32_t height, uint8_t level)
        : pixels(static_cast<size_t>(width) * height, gray(level))
    {
        image = {width, height, pixels.data()};
    }
    static uint32_t gray(uint8_t level) { return level | level << 8 | level << 16 | 0xFF000000u; }
    void fill(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t level)
    {
        for (int32_t row = y; row < y + h; ++row)
            for (int32_t col = x; col < x + w; ++col)
                pixels[static_cast<size_t>(row) * image.width + col] = gray(level);
    }
    std::vector<uint32_t> pixels;
    engine::RgbaImage image;
};

} // namespace fixtures
