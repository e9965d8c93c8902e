/*
 * Checks the engine's small feed-forward net: loading its weights from a big-endian file, scoring
 * one sample or several at once, and handling bad files, bad indices and a freed net. A test
 * builds the file as 32-bit words in WeightWords, the fixture writes it into a directory of the
 * process's own, and loadNetWeights reads it into a Net that frees itself. The fixture fixes the
 * clock seed before a test, because initNet draws the output biases from it, and lifts it
 * afterwards. Scores are checked against values worked out here or, for the batch forms, against
 * forwardNet bit for bit.
 */
#include "engine/recognize/neural_net.h"

#include "engine/detect/lanes.h"
#include "engine/detect/random.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace engine {
namespace {

namespace fs = std::filesystem;

// A constructed net, freed at the end of the test.
struct Net {
    NeuralNet net;
    Net()
    {
        constructNeuronLayer(&net.InputLayer);
        constructNeuronLayer(&net.HiddenLayer);
        constructNeuronLayer(&net.OutputLayer);
    }
    ~Net() { freeNet(&net); }
    // The overload lets a test pass &net straight to the engine functions. Where the address of
    // the member is wanted, &net.net uses the plain operator and gives the same pointer.
    NeuralNet* operator&() { return &net; }
};

// Words of a weight file: size words as given, weights as float bits.
struct WeightWords {
    // Held in the host's own order; the byte order of the file is settled when the fixture writes
    // it.
    std::vector<uint32_t> words;
    WeightWords& size(int32_t v)
    {
        words.push_back(static_cast<uint32_t>(v));
        return *this;
    }
    WeightWords& weights(std::initializer_list<float> values)
    {
        for (float v : values)
            words.push_back(std::bit_cast<uint32_t>(v));
        return *this;
    }
    // Zero words serve as sizes or weights alike, since the bits of 0.0f are all zero.
    WeightWords& zeros(int count)
    {
        words.insert(words.end(), count, 0u);
        return *this;
    }
};

class NeuralNetTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's files.
        m_dir = fs::path(testing::TempDir()) / ("neural_net_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        engineFixClockSeed(1234);
    }
    void TearDown() override
    {
        engineFixClockSeed(std::nullopt);
        fs::remove_all(m_dir);
    }

    // Writes the most significant byte first whatever the host's order, so a size of 3 becomes the
    // bytes 00 00 00 03. A file of the same name is replaced, and the stream closes on return, so
    // the path can be loaded at once.
    std::string write(const std::string& name, const WeightWords& file)
    {
        std::string path = (m_dir / name).string();
        std::ofstream out(path, std::ios::binary);
        for (uint32_t w : file.words) {
            const char bytes[4] = {char(w >> 24), char(w >> 16), char(w >> 8), char(w)};
            out.write(bytes, 4);
        }
        return path;
    }

    fs::path m_dir;
};

// The 3-2-1 net used for placement and evaluation: weight (j, i) from input
// i into hidden unit j, hidden biases b, output weights v, output bias c.
const float kW[2][3] = {{0.5f, -0.25f, 1.0f}, {0.0f, 1.0f, 0.5f}};
const float kB[2] = {0.5f, -1.0f};
const float kV[2] = {2.0f, -1.0f};
const float kC = 0.25f;

// Word layout, which other tests index into: 0 and 1 are the sizes 3 and 2, 2 to 7 the hidden
// weights, 8 and 9 the hidden biases, 10 and 11 the sizes 2 and 1, 12 and 13 the output weights,
// 14 the output bias. That makes 15 words, or 60 bytes.
WeightWords smallNetFile()
{
    WeightWords file;
    file.size(3).size(2);
    for (int i = 0; i < 3; ++i)
        file.weights({kW[0][i], kW[1][i]}); // input-major
    file.weights({kB[0], kB[1]}).size(2).size(1).weights({kV[0], kV[1], kC});
    return file;
}

// The logistic function in double precision, as a reference for the engine's float result.
double sigma(double a)
{
    return 1.0 / (std::exp(-a) + 1.0);
}

TEST_F(NeuralNetTest, LoadsWeightsIntoPlaceAndEvaluates)
{
    Net net;
    initNet(&net, 3, 2, 1);
    ASSERT_EQ(loadNetWeights(&net, write("small.bin", smallNetFile()).c_str()), kNetLoadOk);
    for (int j = 0; j < 2; ++j) {
        // The file lists weights input by input while the net holds them hidden unit by hidden
        // unit, so loading reorders them: kW[0][2] is word 6 of the file but element 2 in memory.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(net.net.HiddenLayer.inWeights[j * 3 + i], kW[j][i]);
        // Biases are stored with the layer before the units they belong to, weights with the layer
        // they lead into.
        EXPECT_EQ(net.net.InputLayer.childBiases[j], kB[j]);
        EXPECT_EQ(net.net.OutputLayer.inWeights[j], kV[j]);
    }
    EXPECT_EQ(net.net.HiddenLayer.childBiases[0], kC);

    const float x[3] = {1.0f, 2.0f, -1.0f};
    for (int i = 0; i < 3; ++i)
        setNetInput(&net, i, x[i]);
    forwardNet(&net);
    // Biases are subtracted from the weighted sums. Here the sums are -1.5 and 2.5, which give h
    // of about 0.182 and 0.924; the output sum is then about -0.809 and the output about 0.308.
    double h[2];
    for (int j = 0; j < 2; ++j)
        h[j] = sigma(kW[j][0] * x[0] + kW[j][1] * x[1] + kW[j][2] * x[2] - kB[j]);
    EXPECT_NEAR(getNetOutput(&net, 0), sigma(kV[0] * h[0] + kV[1] * h[1] - kC), 1e-6);
}

TEST_F(NeuralNetTest, FullSizeFileWithZeroWeightsLoadsAndAnswersOneHalf)
{
    WeightWords file;
    // The words number 2 + 16388 + 2 + 5 = 16397, which at four bytes each gives the 65588 checked
    // below.
    file.size(4096).size(4).zeros(4096 * 4 + 4).size(4).size(1).zeros(4 + 1);
    std::string path = write("mmode.bin", file);
    EXPECT_EQ(fs::file_size(path), 65588u);

    Net net;
    initNet(&net, 4096, 4, 1);
    setNetRate(&net, kNetStageRate);
    setNetFactor(&net, true, kNetDefaultFactor);
    ASSERT_EQ(loadNetWeights(&net, path.c_str()), kNetLoadOk);
    // With zero weights and biases the sums are 0 whatever the input, and the logistic function of
    // 0 is exactly one half. The loaded output bias has to replace the one initNet drew, or the
    // result would be shifted.
    for (float input : {0.0f, 1.0f, -255.0f}) {
        for (int i = 0; i < 4096; ++i)
            setNetInput(&net, i, input);
        forwardNet(&net);
        EXPECT_EQ(getNetOutput(&net, 0), 0.5f) << input;
    }
}

// Each case loads one bad file into a fresh net and compares the result code and the whole text on
// stderr. Size messages give the net's number first and the file's second, both in hexadecimal, so
// 4096 against 1024 reads 1000 : 400.
TEST_F(NeuralNetTest, WrongFilesAreRefusedWithTheirMessage)
{
    struct Case {
        const char* name;
        int inputs, hidden;
        WeightWords file;
        int32_t result;
        std::string message;
    };
    const std::string wrong = "File is wrong. Loading Failed.\n";
    WeightWords truncated = smallNetFile();
    truncated.words.pop_back();
    WeightWords wrongHidden = smallNetFile();
    // Word 10 repeats the hidden size ahead of the output weights and word 11 is the number of
    // outputs.
    wrongHidden.words[10] = 3;
    WeightWords wrongOutputs = smallNetFile();
    wrongOutputs.words[11] = 2;
    WeightWords nanWeight = smallNetFile();
    // Word 3 starts at byte 12 and the last word, 14, at byte 56; the messages report these
    // offsets.
    nanWeight.words[3] = std::bit_cast<uint32_t>(std::nanf(""));
    WeightWords infiniteBias = smallNetFile();
    infiniteBias.words.back() = std::bit_cast<uint32_t>(-INFINITY);
    // The files for "hidden units" and "negative size" stop right after the wrong size, so these
    // cases also require the size to be reported ahead of the missing bytes.
    const std::vector<Case> cases = {
        {"inputs", 4096, 4, WeightWords().size(1024).size(4).zeros(1024 * 4 + 4).size(4).size(1).zeros(5),
            kNetLoadSizeMismatch, wrong + "InputLayer NumberOfNodes 1000 : 400\n"},
        {"hidden units", 3, 2, WeightWords().size(3).size(8), kNetLoadSizeMismatch,
            wrong + "InputLayer NumberOfChildNodes 2 : 8\n"},
        {"negative size", 3, 2, WeightWords().size(-1), kNetLoadSizeMismatch,
            wrong + "InputLayer NumberOfNodes 3 : ffffffff\n"},
        {"second hidden size", 3, 2, wrongHidden, kNetLoadSizeMismatch, wrong + "HiddenLayer NumberOfNodes 2 : 3\n"},
        {"outputs", 3, 2, wrongOutputs, kNetLoadSizeMismatch, wrong + "HiddenLayer NumberOfChildNodes 1 : 2\n"},
        {"truncated", 3, 2, truncated, kNetLoadSizeMismatch,
            wrong + "Weight file PATH ends after 56 bytes, 60 expected\n"},
        {"empty", 3, 2, WeightWords(), kNetLoadSizeMismatch,
            wrong + "Weight file PATH ends after 0 bytes, 60 expected\n"},
        {"NaN weight", 3, 2, nanWeight, kNetLoadNotFinite,
            wrong + "Weight file PATH holds a weight that is not a finite number at byte 12\n"},
        {"infinite bias", 3, 2, infiniteBias, kNetLoadNotFinite,
            wrong + "Weight file PATH holds a weight that is not a finite number at byte 56\n"},
    };
    for (const Case& c : cases) {
        Net net;
        initNet(&net, c.inputs, c.hidden, 1);
        std::string path = write("wrong.bin", c.file);
        std::string message = c.message;
        // The directory differs from process to process, so the cases write PATH and the real path
        // is put in here.
        if (size_t at = message.find("PATH"); at != std::string::npos)
            message.replace(at, 4, path);

        testing::internal::CaptureStderr();
        int32_t result = loadNetWeights(&net, path.c_str());
        // A hexadecimal flag left set by the loader would print 1000 and fail the comparison
        // below.
        std::cerr << 4096 << '\n'; // the stream still writes decimal
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), message + "4096\n") << c.name;
    }
}

// A refused load is not rolled back. The second hidden size, word 10, is wrong, so the hidden
// weights and biases before it are already in the net while the output weights still have the
// zeros of initNet.
TEST_F(NeuralNetTest, ItemsBeforeAFailingCheckStayInPlace)
{
    WeightWords file = smallNetFile();
    file.words[10] = 3;
    Net net;
    initNet(&net, 3, 2, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadNetWeights(&net, write("partial.bin", file).c_str()), kNetLoadSizeMismatch);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(net.net.HiddenLayer.inWeights[2], kW[0][2]);
    EXPECT_EQ(net.net.InputLayer.childBiases[1], kB[1]);
    EXPECT_EQ(net.net.OutputLayer.inWeights[0], 0.0f);
}

// A missing file and a directory get the same code and no text, unlike an empty file, which opens
// and is reported as too short.
TEST_F(NeuralNetTest, UnreadablePathsGiveTwoSilently)
{
    for (std::string path : {(m_dir / "missing.bin").string(), m_dir.string()}) {
        Net net;
        initNet(&net, 3, 2, 1);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(loadNetWeights(&net, path.c_str()), kNetLoadCannotOpen) << path;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << path;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << path;
    }
}

TEST_F(NeuralNetTest, NewNetHasZeroWeightsAndSeededOutputBiases)
{
    Net net;
    initNet(&net, 5, 4, 3);
    const NeuralNet& n = net.net;
    for (int i = 0; i < 5 * 4; ++i)
        EXPECT_EQ(n.HiddenLayer.inWeights[i], 0.0f);
    for (int i = 0; i < 4 * 3; ++i)
        EXPECT_EQ(n.OutputLayer.inWeights[i], 0.0f);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(n.InputLayer.childBiases[j], 0.0f);
        // The constant input of -1 is what makes a bias count as subtracted.
        EXPECT_EQ(n.InputLayer.biasInputs[j], -1.0f);
    }
    // The output biases come from the fixed clock seed: the same draws as
    // after engineSeed(1234), and the sequence goes on from there.
    engineSeed(1234);
    for (int k = 0; k < 3; ++k) {
        // A draw modulo 201 runs from 0 to 200, which maps to -1.00 up to 1.00 in steps of 0.01; a
        // draw of 150 gives 0.5.
        float bias = n.HiddenLayer.childBiases[k];
        EXPECT_EQ(bias, static_cast<float>(engineRand() % 201) / 100.0f - 1.0f) << k;
        EXPECT_GE(bias, -1.0f);
        EXPECT_LE(bias, 1.0f);
    }
    // The fourth draw is kept for the end of the test: the second initNet must restart the
    // sequence, take exactly three draws and leave this one next.
    int32_t next = engineRand();
    Net again;
    initNet(&again, 5, 4, 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(again.net.HiddenLayer.childBiases[k], n.HiddenLayer.childBiases[k]);
    EXPECT_EQ(engineRand(), next);
}

TEST_F(NeuralNetTest, OutputsStayInsideTheOpenUnitInterval)
{
    Net net;
    initNet(&net, 1, 1, 1);
    // The hidden sum of 1000 drives the hidden unit to the top of its range, so the output sum is
    // close to v. The seeded output bias, at most 1 in size, is negligible beside a million.
    net.net.HiddenLayer.inWeights[0] = 1000.0f;
    net.net.HiddenLayer.childBiases[0] = 0.0f;
    setNetInput(&net, 0, 1.0f);
    for (float v : {1.0e6f, -1.0e6f}) {
        net.net.OutputLayer.inWeights[0] = v;
        forwardNet(&net);
        // In float the logistic function rounds to exactly 1 or 0 for such sums, so the engine has
        // to hold the result at its limits.
        EXPECT_EQ(getNetOutput(&net, 0), v > 0 ? kNetOutputMax : kNetOutputMin);
    }
}

TEST_F(NeuralNetTest, SamplesScoredTogetherGiveTheBitsOfOneAtATime)
{
    struct Shape {
        int inputs, hidden, outputs;
    };
    // Partial blocks of four inputs and of four hidden units, several
    // outputs (only the first is scored together), sizes the searches use.
    const Shape shapes[] = {{1, 1, 1}, {3, 2, 1}, {7, 4, 1}, {13, 5, 2}, {6, 9, 1}, {660, 4, 1}, {1680, 8, 1}};
    // Whole and partial groups of the samples taken at once.
    const int32_t counts[] = {1, 3, 4, 5, 8, 13, kNetBatchSize};
    // A fixed generator seed makes a failure repeatable with the same library.
    std::mt19937 random(91);
    std::uniform_real_distribution<float> weight(-0.2f, 0.2f), input(0.0f, 1.0f);
    for (const Shape& shape : shapes) {
        Net net;
        initNet(&net, shape.inputs, shape.hidden, shape.outputs);
        const int32_t hiddenWeights = shape.inputs * shape.hidden, outputWeights = shape.hidden * shape.outputs;
        for (int32_t k = 0; k < hiddenWeights; ++k)
            net.net.HiddenLayer.inWeights[k] = weight(random);
        for (int32_t k = 0; k < outputWeights; ++k)
            net.net.OutputLayer.inWeights[k] = 10.0f * weight(random);
        for (int32_t j = 0; j < shape.hidden; ++j)
            net.net.InputLayer.childBiases[j] = weight(random);
        // The reference comes first: each sample is also run alone through forwardNet, and the
        // batch forms below are compared with those outputs.
        std::vector<float> samples[kNetBatchSize];
        const float* inputs[kNetBatchSize];
        float alone[kNetBatchSize];
        for (int32_t c = 0; c < kNetBatchSize; ++c) {
            for (int32_t i = 0; i < shape.inputs; ++i)
                samples[c].push_back(input(random));
            inputs[c] = samples[c].data();
            for (int32_t i = 0; i < shape.inputs; ++i)
                setNetInput(&net, i, samples[c][i]);
            forwardNet(&net);
            alone[c] = getNetOutput(&net, 0);
        }
        // Every lane width's form.
        for (const int32_t widest : {4, 8, 16}) {
            limitLaneWidth(widest);
            for (const int32_t count : counts) {
                // The sentinel here would be overwritten by forwardNet, and the one behind the
                // last sample by a group rounded up to full lanes. The array has one extra element
                // so that a full batch has room for the second sentinel.
                net.net.OutputLayer.values[0] = 0.125f;
                float together[kNetBatchSize + 1];
                together[count] = 0.5f;
                forwardNetBatch(&net.net, inputs, count, together);
                EXPECT_EQ(net.net.OutputLayer.values[0], 0.125f) << "the net's own values are left alone";
                EXPECT_EQ(together[count], 0.5f) << "nothing written after the last sample";
                // Comparing bits is stricter than comparing floats, which would let 0.0 pass for
                // -0.0.
                for (int32_t c = 0; c < count; ++c)
                    EXPECT_EQ(std::bit_cast<uint32_t>(together[c]), std::bit_cast<uint32_t>(alone[c]))
                        << shape.inputs << "-" << shape.hidden << "-" << shape.outputs << " sample " << c << " of "
                        << count << ", lanes " << laneWidth();
            }
        }
        // The same samples stored input by input, on every lane width.
        static_assert(kNetColumns == kNetBatchSize);
        std::vector<float> columns(static_cast<size_t>(shape.inputs) * kNetColumns);
        // The values of one input for the different samples lie side by side: input 2 of sample 5
        // is at 2 * kNetColumns + 5.
        for (int32_t i = 0; i < shape.inputs; ++i)
            for (int32_t c = 0; c < kNetColumns; ++c)
                columns[static_cast<size_t>(i) * kNetColumns + static_cast<size_t>(c)] = samples[c][i];
        for (const int32_t widest : {4, 8, 16}) {
            limitLaneWidth(widest);
            net.net.OutputLayer.values[0] = 0.125f;
            float together[kNetColumns];
            forwardNetColumns(&net.net, columns.data(), together);
            EXPECT_EQ(net.net.OutputLayer.values[0], 0.125f) << "the net's own values are left alone";
            for (int32_t c = 0; c < kNetColumns; ++c)
                EXPECT_EQ(std::bit_cast<uint32_t>(together[c]), std::bit_cast<uint32_t>(alone[c]))
                    << shape.inputs << "-" << shape.hidden << "-" << shape.outputs << " column " << c << ", lanes "
                    << laneWidth();
        }
        // The limit outlives this loop, so it is put back to the widest before the next shape and
        // the later tests.
        limitLaneWidth(16);
    }

    Net freed;
    initNet(&freed, 3, 2, 1);
    freeNet(&freed);
    // One float is enough for these calls only because a freed net has no inputs to read.
    const float none[1] = {0.0f};
    const float* inputs[] = {none, none, none, none, none};
    float outputs[5];
    forwardNetBatch(&freed.net, inputs, 5, outputs);
    for (const float output : outputs)
        EXPECT_EQ(output, kNetInvalidOutput);
    float columnOutputs[kNetColumns];
    forwardNetColumns(&freed.net, none, columnOutputs);
    for (const float output : columnOutputs)
        EXPECT_EQ(output, kNetInvalidOutput);
}

TEST_F(NeuralNetTest, IndicesOutsideTheLayers)
{
    Net net;
    initNet(&net, 3, 2, 1);
    testing::internal::CaptureStderr();
    // Valid inputs are 0 to 2, so 3 is the first index past the end. Setters ignore a bad index
    // without a word, whereas reading a bad output prints a message and returns a marker value.
    setNetInput(&net, 3, 7.0f);
    setNetInput(&net, -1, 7.0f);
    setNetTarget(&net, 1, 7.0f);
    setNetTarget(&net, 0, 0.25f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(net.net.OutputLayer.targets[0], 0.25f);

    for (int index : {1, -1}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(getNetOutput(&net, index), -1000000.0f) << index;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error !! invalid Neuron Number\n") << index;
    }
}

TEST_F(NeuralNetTest, FreedNetIsEmptyAndMayBeFreedAgain)
{
    Net net;
    initNet(&net, 3, 2, 1);
    freeNet(&net);
    // The second call, and later the destructor of Net, rely on freeNet leaving the layers empty.
    freeNet(&net);
    EXPECT_EQ(net.net.InputLayer.values, nullptr);
    // Setting an input and running the net must do nothing here rather than follow the null
    // pointers.
    setNetInput(&net, 0, 1.0f);
    forwardNet(&net);
    testing::internal::CaptureStderr();
    EXPECT_EQ(getNetOutput(&net, 0), kNetInvalidOutput);
    testing::internal::GetCapturedStderr();
    // A freed net can be set up again; element 5 is the last of its 3 * 2 hidden weights.
    initNet(&net, 3, 2, 1);
    EXPECT_EQ(net.net.HiddenLayer.inWeights[5], 0.0f);
}

} // namespace
} // namespace engine
