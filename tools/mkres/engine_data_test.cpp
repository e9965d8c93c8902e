// Validates the engine data of the generated bundle (VESPERINE_BUNDLE): every
// file is read the way the engine reads it, through the engine's own readers
// where they exist, and held to what the stages expect of it.

#include "tools/mkres/engine_data.h"

#include "engine/detect/face_recognizer.h"
#include "engine/detect/machine_param.h"
#include "engine/recognize/mean_contour.h"
#include "engine/recognize/neural_net.h"
#include "engine/recognize/pattern_evaluator.h"
#include "engine/recognize/recognition_codes.h"
#include "engine/recognize/side_shapes.h"
#include "engine/synthesis/data_paths.h"
#include "runtime/lib/faceanim_text.h"
#include "tests/support/faces/zip_archives.h"
#include "tests/support/test_data.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace mkres {
namespace {

namespace fs = std::filesystem;
using engine::testing::Bytes;
using engine::testing::readBytes;
using test_support::ScratchDirectory;

const std::string kChara = "RIZuz/Recognition/CharaSegment/";

Bytes bundleFile(const std::string& relativePath)
{
    const std::string path = test_support::bundleDirectory() + "/" + relativePath;
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    return readBytes(path);
}

std::string bundleText(const std::string& relativePath)
{
    const Bytes bytes = bundleFile(relativePath);
    return std::string(bytes.begin(), bytes.end());
}

// Every regular file under `root`, by relative path.
std::map<std::string, Bytes> readTree(const fs::path& root)
{
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = readBytes(entry.path().string());
    }
    return files;
}

// The trained engine data committed in the source tree.
std::string trainedDirectory()
{
    return test_support::sourcePath("resources/engine");
}

BundleTree generated()
{
    BundleTree tree;
    std::string error;
    EXPECT_TRUE(addEngineData(tree, trainedDirectory(), error)) << error;
    return tree;
}

// Tests of the bundle the build generated.
class EngineBundle : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(test_support::bundleDirectory().empty()) << "VESPERINE_BUNDLE is not set"; }
};

// ---------------------------------------------------------------------------
// The bundle as a whole.

TEST_F(EngineBundle, IsWhatTheGeneratorWrites)
{
    const std::map<std::string, Bytes> onDisk = readTree(test_support::bundleDirectory());
    const BundleTree tree = generated();
    for (const auto& [path, bytes] : tree.files()) {
        const auto found = onDisk.find(path);
        ASSERT_NE(found, onDisk.end()) << path;
        EXPECT_EQ(found->second, bytes) << path;
    }
    const std::string manifest = bundleText(BundleTree::kManifestName);
    EXPECT_EQ(std::count(manifest.begin(), manifest.end(), '\n'), static_cast<long>(tree.files().size()));
}

TEST_F(EngineBundle, TwoRunsGiveIdenticalTrees)
{
    ScratchDirectory dir;
    std::string error;
    ASSERT_TRUE(generated().writeTo(dir / "first", error)) << error;
    ASSERT_TRUE(generated().writeTo(dir / "second", error)) << error;
    const auto first = readTree(dir / "first");
    const auto second = readTree(dir / "second");
    EXPECT_EQ(first.size(), second.size());
    EXPECT_TRUE(first == second);
}

TEST(EngineData, RefusesToGoWithoutTheTrainedFiles)
{
    ScratchDirectory empty;
    BundleTree tree;
    std::string error;
    EXPECT_FALSE(addEngineData(tree, empty.path(), error));
    EXPECT_NE(error.find("paramBoostInherit/face/0_20/machineParam.data"), std::string::npos) << error;
}

TEST_F(EngineBundle, HoldsEveryFileTheEngineDataPathsName)
{
    ScratchDirectory tmp;
    std::string error;
    ASSERT_EQ(engine::setUpEngineData(test_support::bundleDirectory(), tmp.path(), error), 0) << error;
    for (const auto& list : {engine::classifierResources(), engine::recognitionResources()}) {
        for (const engine::EngineResource& resource : list)
            EXPECT_TRUE(fs::is_regular_file(resource.buffer)) << resource.buffer;
    }
    EXPECT_TRUE(fs::is_regular_file(test_support::bundleDirectory() + "/RIZuz/Synthesis/faceanim.txt"));
    EXPECT_TRUE(fs::is_empty(tmp.path())) << "template work files left behind";
}

// ---------------------------------------------------------------------------
// Classifier files, loaded by the recogniser's own loader.

TEST_F(EngineBundle, ClassifiersLoadWithTheGeometryTheRecognizerExpects)
{
    std::string error;
    ASSERT_EQ(engine::makeRkDataPath(test_support::bundleDirectory(), error), 0) << error;
    auto recognizer = std::make_unique<engine::FaceRecognizer>();
    engine::constructRecognizer(*recognizer);
    recognizer->level = 0; // the level the application uses
    ASSERT_EQ(engine::initMachine(*recognizer), 0);

    // Look-up-table cascades with 20 x 20 windows; the face classifiers'
    // reference point is the window's centre, from which the eye search
    // places its areas; the eye's is the eye's centre.
    for (int32_t slot : {engine::kFaceTrunkSlot, engine::kFaceUprightSlot, engine::kFaceTiltSlot,
             engine::kFaceTiltMirrorSlot, engine::kEyeSlot}) {
        SCOPED_TRACE(slot);
        const engine::MachineParam& m = recognizer->classifiers[slot];
        ASSERT_TRUE(engine::machineLoaded(m));
        EXPECT_EQ(m.type, engine::kMachineLookup);
        EXPECT_EQ(m.windowWidth, 20);
        EXPECT_EQ(m.windowHeight, 20);
        EXPECT_EQ(m.referenceX, 10);
        EXPECT_EQ(m.referenceY, 10);
        EXPECT_GE(m.stageCount, 5);
    }
    // initMachine alone leaves the recogniser uninitialised, so
    // releaseRecognizer would keep the slots: release them one by one.
    for (engine::MachineParam& m : recognizer->classifiers)
        engine::releaseMachine(m);
}

// ---------------------------------------------------------------------------
// Perceptron weight files, loaded by the nets' own loader.

enum class NetKind { Contrast, Zero, Trained };

struct NetFile {
    const char* path; // under CharaSegment
    int32_t inputs;
    NetKind kind; // a hand-set contrast detector, zero weights, or trained
};

constexpr NetKind C = NetKind::Contrast, Z = NetKind::Zero, T = NetKind::Trained;

// Every net with its input count.
const NetFile kNets[] = {
    {"MouOrg/mmode32", 4096, T},
    {"MouOrg/mmode33", 4096, T},
    {"BowOrg/bmode20", 4096, Z},
    {"BowOrg/bmode23", 1024, T},
    {"BowOrg/bmode24", 1024, T},
    {"EyeOrg/mode0", 1680, T},
    {"EyeOrg/mode1", 660, Z},
    {"EyeOrg/mode2", 660, T},
    {"EyeOrg/mode3", 660, T},
    {"EyeOrg/mode5", 660, T},
    {"EyeOrg/mode6", 660, T},
    {"EyeOrg/mode7", 660, Z},
    {"EyeOrg/mode9", 660, T},
    {"EyeOrg/mode10", 660, T},
    {"EyeOrg/mode11", 660, T},
    {"EyeOrg/mode13", 660, T},
    {"EyeOrg/mode14", 660, T},
    {"EyeOrg/mode15", 660, T},
    {"EyeOrg/mode17", 660, T},
    {"EyeOrg/mode18", 660, T},
    {"EyeOrg/mode19", 660, T},
    {"EyeOrg/mode21", 660, T},
    {"EyeOrg/mode22", 660, T},
    {"EyeOrg/mode23", 660, T},
    {"EyeOrg/mode51", 960, C},
    {"EyeOrg/mode52", 960, C},
    {"EyeOrg/mode54", 1408, C},
    {"AgoOrg2/hmode0", 1152, T},
    {"AgoOrg2/hmode10", 1152, T},
    {"AgoOrg2/hmode11", 1152, T},
    {"AgoOrg2/hmode5", 1920, Z},
    {"AgoOrg2/hmode6", 1536, T},
    {"AgoOrg2/hmode7", 1536, T},
    {"AgoOrg2/hmode8", 1024, Z},
};

// A net of `inputs`-4-1 units with the bundle's weights for `path`.
class LoadedNet {
public:
    LoadedNet(const std::string& path, int32_t inputs)
    {
        engine::constructNeuronLayer(&m_net.InputLayer);
        engine::constructNeuronLayer(&m_net.HiddenLayer);
        engine::constructNeuronLayer(&m_net.OutputLayer);
        engine::initNet(&m_net, inputs, 4, 1);
        m_result =
            engine::loadNetWeights(&m_net, (test_support::bundleDirectory() + "/" + kChara + path + ".bin").c_str());
    }
    ~LoadedNet() { engine::freeNet(&m_net); }
    LoadedNet(const LoadedNet&) = delete;
    LoadedNet& operator=(const LoadedNet&) = delete;

    int32_t result() const { return m_result; }
    int32_t inputs() const { return m_net.InputLayer.NumberOfNodes; }
    // Hidden unit 0's weight of input i.
    float weight(int32_t i) const { return m_net.HiddenLayer.inWeights[i]; }

    // The output for inputs chosen by each input's weight into hidden unit 0.
    float outputFor(float positive, float negative, float zero)
    {
        for (int32_t i = 0; i < inputs(); ++i) {
            const float w = weight(i);
            engine::setNetInput(&m_net, i, w > 0 ? positive : w < 0 ? negative : zero);
        }
        engine::forwardNet(&m_net);
        return engine::getNetOutput(&m_net, 0);
    }

private:
    engine::NeuralNet m_net;
    int32_t m_result = -1;
};

TEST_F(EngineBundle, AllWeightFilesLoadWithTheirNetsSizes)
{
    EXPECT_EQ(std::size(kNets), 34u);
    for (const NetFile& net : kNets) {
        SCOPED_TRACE(net.path);
        EXPECT_EQ(bundleFile(kChara + net.path + ".bin").size(), 4u * (4u * static_cast<size_t>(net.inputs) + 13u));
        LoadedNet loaded(net.path, net.inputs);
        EXPECT_EQ(loaded.result(), engine::kNetLoadOk);
    }
    EXPECT_EQ(bundleFile(kChara + "EyeOrg/mode0.bin").size(), 26932u);
    EXPECT_EQ(bundleFile(kChara + "AgoOrg2/hmode5.bin").size(), 30772u);
}

TEST_F(EngineBundle, ContrastDetectorsRiseWithTheirContrast)
{
    for (const NetFile& net : kNets) {
        SCOPED_TRACE(net.path);
        LoadedNet loaded(net.path, net.inputs);
        ASSERT_EQ(loaded.result(), engine::kNetLoadOk);
        if (net.kind == NetKind::Trained)
            continue; // judged by the trainers' measurements (docs/training.md)
        if (net.kind == NetKind::Zero) {
            EXPECT_EQ(loaded.outputFor(1, 0, 0.3f), 0.5f);
            continue;
        }
        // Bright where it wants bright and dark where it wants dark: sure;
        // the reverse: sure not; a flat patch: unlikely.
        EXPECT_GT(loaded.outputFor(1, 0, 0.5f), 0.95f);
        EXPECT_LT(loaded.outputFor(0, 1, 0.5f), 0.05f);
        const float flat = loaded.outputFor(0.5f, 0.5f, 0.5f);
        EXPECT_TRUE(flat > 0.1f && flat < 0.2f) << flat;
    }
}

// Sign of hidden unit 0's weight for one input: -1 (wants dark), 0, +1 (wants bright).
int weightSign(const char* net, int32_t inputs, int32_t input)
{
    LoadedNet loaded(net, inputs);
    if (loaded.result() != engine::kNetLoadOk)
        return 99;
    const float w = loaded.weight(input);
    return w > 0 ? 1 : w < 0 ? -1 : 0;
}

// Index of sample k of ring row j when row r holds count(r) samples.
int32_t ringIndex(int32_t j, int32_t k, int32_t (*count)(int32_t))
{
    int32_t index = k;
    for (int32_t r = 0; r < j; ++r)
        index += count(r);
    return index;
}

int32_t pointRingCount(int32_t j)
{
    return static_cast<int32_t>(M_PI * (j + 1) + 0.5);
}

// The nets no step runs, and those whose answer no label decides, are zero
// (their output 0.5 whatever the input).
TEST_F(EngineBundle, UndecidedNetsAreZero)
{
    struct Case {
        const char* net;
        int32_t inputs;
        int32_t input;
        int sign;
    };
    // Rings of point nets: row 10, the sample at angle 0 (k = 0), pi/2
    // (k = n/4), pi (k = n/2), 3 pi / 2 (k = 3 n / 4); row 10 has 35 samples.
    const int32_t row10 = ringIndex(10, 0, pointRingCount);
    const Case cases[] = {
        // Never run.
        {"EyeOrg/mode1", 660, row10, 0},
        // The brow selector (both brow nets are the same finder) and the
        // jaw-side classifier (both side nets are the same) decide nothing.
        {"BowOrg/bmode20", 4096, 32 * 64 + 32, 0},
        {"AgoOrg2/hmode5", 1920, 100, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(weightSign(c.net, c.inputs, c.input), c.sign) << c.net << " input " << c.input;
}

// ---------------------------------------------------------------------------
// Shape bitmaps, read as the recognition stages read them.

// Read through the engine's side-shape reader, the way stage 1 reads them.
// The shapes are those of the labelled faces (tools/train/shape_priors.h).
TEST_F(EngineBundle, SideShapesAllowAtLeast256NarrowingShapes)
{
    char paths[engine::kAgoDataBmpCount][engine::kDataPathSize];
    uint8_t pixels[engine::kSideShapeBitmapPixelBytes];
    for (int32_t k = 0; k < engine::kAgoDataBmpCount; ++k) {
        std::snprintf(paths[k], sizeof paths[k], "%s/%sago_data/yoko%02d.bmp", test_support::bundleDirectory().c_str(),
            kChara.c_str(), k);
        ASSERT_EQ(engine::readSideShapeBitmap(paths[k], pixels), engine::kBitmapRead) << paths[k];
    }
    const int32_t count = engine::countSideShapes(paths, engine::kAgoDataBmpCount);
    ASSERT_GE(count, 256);
    const std::unique_ptr<float[][3]> table(new float[static_cast<size_t>(count)][3]);
    ASSERT_EQ(engine::readSideShapes(paths, engine::kAgoDataBmpCount, table.get(), count), count);
    for (int32_t t = 0; t < count; ++t) {
        // Face-side distances from the mouth in eye distances at eye level,
        // halfway and mouth level: narrower at the mouth, halfway at most a
        // step wider than at eye level.
        const float a = table[t][0] * 3.6f - 1.8f;
        const float b = table[t][1] * 3.6f - 1.8f;
        const float c = table[t][2] * 3.6f - 1.8f;
        EXPECT_LT(c, b) << "row " << t;
        EXPECT_LE(b, a + 0.026f) << "row " << t;
    }
}

// Read through the jaw search's reader (green channel, 32 x 32).
TEST_F(EngineBundle, ChinDepthPriorAllowsTheUsualChinsOnly)
{
    const std::string path = test_support::bundleDirectory() + "/" + kChara + "ago_map.bmp";
    uint8_t prior[engine::kChinPriorPixels];
    ASSERT_EQ(engine::readChinPrior(path.c_str(), prior), engine::kRecogOk);
    // A chin depth passes the search at 0.3.
    const auto value = [&](int32_t row, int32_t column) { return prior[row * 32 + column]; };
    for (int32_t row = 0; row < 32; ++row) {
        int32_t allowed = 0;
        for (int32_t column = 0; column < 32; ++column)
            allowed += value(row, column) >= 0.3 * 255 ? 1 : 0;
        EXPECT_GE(allowed, 3) << "every mouth depth keeps some chin depths, row " << row;
        EXPECT_LE(allowed, 28) << "and not every one, row " << row;
    }
    // A usual face: mouth 1.1 eye distances below the eyes, chin 1.75 mouth
    // depths; a chin right under the mouth is refused.
    EXPECT_GE(value(12, 17), 0.3 * 255);
    EXPECT_LT(value(12, 0), 0.3 * 255);
}

// ---------------------------------------------------------------------------
// Text tables.

TEST_F(EngineBundle, JawTemplateIsTwelveSymmetricPoints)
{
    // Read through the jaw fitting's reader: 24 rows, the middle column.
    const std::string text = bundleText(kChara + "AgoOrg2/headtemplate.txt");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 24);
    const std::string path = test_support::bundleDirectory() + "/" + kChara + "AgoOrg2/headtemplate.txt";
    float jaw[engine::kJawPointCount][2];
    ASSERT_EQ(engine::readJawTemplate(path.c_str(), jaw), engine::kRecogOk);
    float s[12], t[12];
    for (int k = 0; k < 12; ++k) {
        s[k] = jaw[k][0];
        t[k] = jaw[k][1];
    }
    for (int k = 0; k < 12; ++k) {
        const int mirror = (13 - k) % 12;
        EXPECT_FLOAT_EQ(s[k], -s[mirror]) << k;
        EXPECT_FLOAT_EQ(t[k], t[mirror]) << k;
    }
    for (int k = 1; k <= 6; ++k)
        EXPECT_GT(s[k], 0) << "point " << k << " lies on the right side";
    EXPECT_GT(t[1], 1.0f);  // the top pair above the eye midpoint
    EXPECT_LT(t[6], -0.3f); // the chin below the mouth
    for (int k = 2; k <= 6; ++k)
        EXPECT_LT(t[k], t[k - 1]) << "the right side runs down";
    // The jaw search keeps width over chin depth between 2.15 and 6.1.
    const float ratio = (s[3] - s[10]) / (-(t[6] + t[7]) / 2);
    EXPECT_TRUE(ratio > 2.15f && ratio < 6.1f) << ratio;
}

TEST_F(EngineBundle, MeanContourIsASymmetricHeadOutline)
{
    // Read through stage 3's reader, which also refuses a text that holds
    // more or fewer numbers than its count announces.
    const std::string path = test_support::bundleDirectory() + "/" + kChara + "meancont.txt";
    std::vector<float> p(2 * engine::kMeanContourMaxPoints);
    int32_t n = 0;
    ASSERT_EQ(engine::readMeanContour(path.c_str(), p.data(), &n), engine::kRecogOk);
    EXPECT_GE(n, 48);
    EXPECT_EQ(n % 2, 0) << "an odd count leaves the crown point out of the pair scalings";

    const auto x = [&](int32_t i) { return p[2 * static_cast<size_t>(i)]; };
    const auto y = [&](int32_t i) { return p[2 * static_cast<size_t>(i) + 1]; };
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_FLOAT_EQ(x(i), -x(n - 1 - i)) << i;
        EXPECT_FLOAT_EQ(y(i), y(n - 1 - i)) << i;
    }
    EXPECT_LT(x(0), 0) << "starts on the side of eye 1";
    EXPECT_GT(y(0), 1.0f) << "the lower ends lie below the mouth";
    for (int32_t i = 1; i < n / 2; ++i)
        EXPECT_LT(y(i), y(i - 1)) << "rises from the lower end to the crown at " << i;
    EXPECT_LT(y(n / 2), -0.5f) << "the top lies above the eyes";
    // Wider than the eyes on both sides from the lower end to the temples.
    for (int32_t i = 0; i < n / 4; ++i)
        EXPECT_LT(x(i), -1.5f) << i;
}

TEST_F(EngineBundle, ExpressionTextHoldsSixteenNeutralExpressions)
{
    const std::string path = test_support::bundleDirectory() + "/RIZuz/Synthesis/faceanim.txt";
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "r"), std::fclose);
    ASSERT_TRUE(file) << path;
    runtime::FaceanimHeader header = {};
    ASSERT_EQ(runtime::readFaceanimHeader(file.get(), &header), 1);
    EXPECT_TRUE(header.hasVersionLine);
    EXPECT_EQ(header.version, 4); // names carried, key kinds stored as written
    ASSERT_EQ(header.count, 16);

    float rect[runtime::kAnimRectValues] = {};
    ASSERT_EQ(runtime::readFaceanimAnimRect(file.get(), rect), 1);
    // Right top, left top, right bottom, left bottom (x, y each): the face
    // runtime requires the tops above the bottoms and the right points right
    // of the left ones.
    EXPECT_GT(rect[3], rect[7]);
    EXPECT_GT(rect[1], rect[5]);
    EXPECT_GT(rect[0], rect[2]);
    EXPECT_GT(rect[4], rect[6]);

    std::vector<runtime::ExpressionRecord> records(static_cast<size_t>(header.count));
    std::memset(records.data(), 0xFF, records.size() * sizeof(runtime::ExpressionRecord));
    ASSERT_EQ(runtime::readFaceanimExpressions(file.get(), &header, records.data()), 1);
    for (const runtime::ExpressionRecord& record : records) {
        EXPECT_EQ(record.gainScale, 0.0f);
        for (const runtime::ExpressionKey& key : record.keys)
            EXPECT_EQ(key.kind, 0) << "a neutral expression moves nothing";
    }
    int c = 0;
    while ((c = std::fgetc(file.get())) != EOF && std::isspace(c)) { }
    EXPECT_EQ(c, EOF) << "text after the last expression";
}

// ---------------------------------------------------------------------------
// Depth templates, unpacked by the engine's own set-up.

class DepthTemplates : public EngineBundle {
protected:
    void SetUp() override
    {
        EngineBundle::SetUp();
        std::string error;
        ASSERT_EQ(engine::setUpEngineData(test_support::bundleDirectory(), m_tmp.path(), error), 0) << error;
    }

    // The value at template point (u, v), v upward from the first row.
    static int32_t at(const engine::TemplateBitmap& t, double u, double v)
    {
        const auto c = static_cast<size_t>(u * t.side), r = static_cast<size_t>(v * t.side);
        return t.pixels[r * static_cast<size_t>(t.side) + c];
    }
    static int32_t face(double u, double v) { return at(engine::zmTemplate, u, v); }
    static int32_t head(double u, double v) { return at(engine::zm2Template, u, v); }

    // True when the template is its own mirror image across the middle column.
    static bool symmetric(const engine::TemplateBitmap& t)
    {
        const size_t side = static_cast<size_t>(t.side);
        for (size_t r = 0; r < side; ++r)
            for (size_t c = 0; c < side / 2; ++c)
                if (t.pixels[r * side + c] != t.pixels[r * side + side - 1 - c])
                    return false;
        return true;
    }

private:
    ScratchDirectory m_tmp;
};

TEST_F(DepthTemplates, AreSquareAndCompleteAfterUnpacking)
{
    EXPECT_EQ(engine::zmTemplate.side, 512);
    EXPECT_EQ(engine::zmTemplate.pixels.size(), 512u * 512u);
    EXPECT_GT(engine::zm2Template.side, 0);
    EXPECT_EQ(engine::zm2Template.pixels.size(),
        static_cast<size_t>(engine::zm2Template.side) * static_cast<size_t>(engine::zm2Template.side));
    EXPECT_EQ(engine::zmapValues.size(), 4096u);
}

TEST_F(DepthTemplates, EdgeTableOutlinesTheFaceTemplate)
{
    // The depth synthesis at model size 512 averages four table rows a row,
    // over the rows 43 .. 453 it uses.
    const int32_t side = engine::zmTemplate.side;
    ASSERT_EQ(side, 512);
    const auto depth = [&](int32_t r, int32_t c) {
        return engine::zmTemplate.pixels[static_cast<size_t>(r * side + c)];
    };
    for (int32_t r = 43; r <= 453; ++r) {
        int32_t left = 0, right = 0;
        for (int32_t k = 4 * r; k < 4 * r + 4; ++k) {
            left += engine::zmapValues[static_cast<size_t>(2 * k)];
            right += engine::zmapValues[static_cast<size_t>(2 * k + 1)];
        }
        left >>= 4;
        right >>= 4;
        ASSERT_LT(left, right) << "row " << r;
        for (int32_t c = 0; c < side; ++c) {
            if (c > left && c < right) {
                ASSERT_GE(depth(r, c), 70) << "inside the face at row " << r << ", column " << c;
            } else if (c < left - 1 || c > right + 1) {
                ASSERT_LT(depth(r, c), 70) << "outside the face at row " << r << ", column " << c;
            }
        }
    }
}

TEST_F(DepthTemplates, FaceReliefHasNoseAndEyeSocketsAtTheRowsTheDepthMapUses)
{
    // Eye row 0.5, nose tip near 0.375, mouth 0.26.
    EXPECT_GT(face(0.5, 0.38), face(0.44, 0.38) + 15) << "nose tip stands out";
    EXPECT_GT(face(0.5, 0.45), face(0.45, 0.45)) << "nose ridge";
    EXPECT_LT(face(0.365, 0.5), face(0.365, 0.6) - 20) << "right eye socket";
    EXPECT_LT(face(0.635, 0.5), face(0.635, 0.6) - 20) << "left eye socket";
    EXPECT_TRUE(symmetric(engine::zmTemplate));
    EXPECT_GT(face(0.5, 0.3), face(0.5, 0.15)) << "the relief falls off toward the chin";
    EXPECT_EQ(face(0.02, 0.5), 0) << "nothing outside the face";
}

TEST_F(DepthTemplates, HeadReliefIsAPlainDome)
{
    EXPECT_TRUE(symmetric(engine::zm2Template));
    // Highest at the centre, falling steadily toward the outline along both
    // axes, nothing outside it.
    for (double d = 0.02; d < 0.28; d += 0.02) {
        EXPECT_GE(head(0.5 + d - 0.02, 0.485), head(0.5 + d, 0.485)) << d;
        EXPECT_GE(head(0.5, 0.485 + d - 0.02), head(0.5, 0.485 + d)) << d;
    }
    EXPECT_GT(head(0.5, 0.485), head(0.7, 0.485) + 30);
    EXPECT_GT(head(0.5, 0.485), head(0.5, 0.8) + 30);
    EXPECT_EQ(head(0.365, 0.5), head(0.365, 0.47)) << "no eye sockets";
    EXPECT_EQ(head(0.02, 0.02), 0);
}

} // namespace
} // namespace mkres
