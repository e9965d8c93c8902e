// The synthesis controller's further requests on the test photo: the
// one-pass run (detection and synthesis without an edit step) and the two
// re-entries that follow a detection with given points.
#include "engine/recognize/recognition_state.h"
#include "engine/synthesis/SynthesisAlertView.h"
#include "engine/synthesis/Utility.h"
#include "os/data/TemporaryHome.h"
#include "os/data/sandbox.h"
#include "tests/support/test_data.h"
#include "tools/facegen/facegen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using test_support::kAstronautPoints;

// Keeps the messages of the alerts the controller makes.
class RecordingAlerts : public SynthesisAlertFactory {
public:
    std::shared_ptr<SynthesisAlertView> makeAlertView(const SynthesisAlertContent& content) override
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(content.message);
        return SynthesisAlertFactory::makeAlertView(content);
    }
    std::vector<std::string> messages()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

class SynthesisRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(facegen::loadPhoto(test_support::testDataPath("astronaut.png"), m_photo, error)) << error;
        m_synthesis = facegen::makeSynthesis(m_reporter, error);
        ASSERT_TRUE(m_synthesis) << error;
    }
    void TearDown() override { setSynthesisAlertFactory(nullptr); }

    // The events of a successful synthesis run after its progress codes.
    void expectPackage(const std::vector<std::string>& codes)
    {
        std::vector<std::string> events = m_reporter.events();
        ASSERT_EQ(events.size(), codes.size() + 3) << ::testing::PrintToString(events);
        for (size_t i = 0; i < codes.size(); ++i)
            EXPECT_EQ(events[i], codes[i]);
        const std::string facePath = m_reporter.facePath();
        EXPECT_EQ(events[codes.size()], "success " + facePath);
        EXPECT_EQ(events[codes.size() + 1], "after-UI " + facePath);
        EXPECT_EQ(events[codes.size() + 2], "progress 5");
        EXPECT_EQ(fs::path(facePath).parent_path(), fs::path(LocalSynthesis::getTemporaryDirectory()));
        ASSERT_TRUE(fs::is_regular_file(facePath)) << facePath;
        EXPECT_GT(fs::file_size(facePath), 1000000u);
        EXPECT_TRUE(fs::is_regular_file(os::temporaryDirectory() / "FaceData.prm"));
        EXPECT_EQ(m_synthesis->state(), SynthesisState::Synthesis);
        EXPECT_EQ(m_synthesis->pickedImage().bytes, nullptr);
    }

    // A detection run on the test photo, whose face it finds; `points` gets
    // what it reported.
    void detect(std::vector<float>& points)
    {
        m_synthesis->startDetectWithData(
            facegen::makeDetectionInput(m_photo), facegen::kInputSide, facegen::kInputSide);
        m_reporter.waitForEnd(m_synthesis);
        const auto detected = m_reporter.detectedPoints();
        ASSERT_TRUE(detected) << ::testing::PrintToString(m_reporter.events());
        points = *detected;
        m_reporter.reset();
    }

    os::TemporaryHome m_home;
    facegen::Photo m_photo;
    facegen::RunReporter m_reporter;
    std::shared_ptr<LocalSynthesis> m_synthesis;
};

TEST_F(SynthesisRequests, OnePassRunDetectsAndSynthesizesTheTestPhoto)
{
    m_synthesis->startProcessWithData(facegen::makeDetectionInput(m_photo), facegen::kInputSide, facegen::kInputSide);
    m_reporter.waitForEnd(m_synthesis);
    expectPackage({"progress 0", "progress 1", "progress 2", "progress 3", "progress 4"});
}

TEST_F(SynthesisRequests, OnePassRunWithoutAFaceSaysSoAndEndsAsCancelled)
{
    auto alerts = std::make_shared<RecordingAlerts>();
    setSynthesisAlertFactory(alerts);
    auto* gray = static_cast<char*>(std::malloc(64 * 64 * 4));
    std::memset(gray, 120, 64 * 64 * 4);
    m_synthesis->startProcessWithData(gray, 64, 64);
    m_reporter.waitForEnd(m_synthesis);

    EXPECT_EQ(m_reporter.events(), (std::vector<std::string>{"progress 0", "progress -1", "cancelled"}));
    EXPECT_EQ(alerts->messages(), std::vector<std::string>{Utility::localizedStringForKey("Cannot find face")});
    EXPECT_EQ(m_synthesis->state(), SynthesisState::Idle);
    EXPECT_EQ(m_synthesis->pickedImage().bytes, nullptr);
    EXPECT_EQ(engine::getWorkImage(m_synthesis->recognition()), nullptr);
}

TEST_F(SynthesisRequests, FirstReentryWithGivenPointsWritesAPackage)
{
    std::vector<float> detected;
    ASSERT_NO_FATAL_FAILURE(detect(detected));
    float params[7];
    std::copy(kAstronautPoints, kAstronautPoints + 6, params);
    params[6] = 0.05f;
    m_synthesis->reEnterProcessFrom1(params, true);
    m_reporter.waitForEnd(m_synthesis);
    expectPackage({"progress 0", "progress 3", "progress 4"});
    EXPECT_EQ(m_synthesis->editRotation(), 0.05f);
}

TEST_F(SynthesisRequests, SecondReentryWithGivenCropPointsWritesAPackage)
{
    // The detected points in the face-crop window the detection left.
    std::vector<float> work;
    ASSERT_NO_FATAL_FAILURE(detect(work));
    const engine::RecognitionState& s = m_synthesis->recognition();
    float params[7];
    for (int i = 0; i < 6; i += 2) {
        params[i] = (work[i] - s.cropX0) / (s.cropX1 - s.cropX0);
        params[i + 1] = (work[i + 1] - s.cropY0) / (s.cropY1 - s.cropY0);
    }
    params[6] = 0.0f;
    m_synthesis->reEnterProcessFrom2(params);
    m_reporter.waitForEnd(m_synthesis);
    expectPackage({"progress 0", "progress 3", "progress 4"});
}

TEST_F(SynthesisRequests, ReentryWithoutPointsEndsAsCancelled)
{
    std::vector<float> detected;
    ASSERT_NO_FATAL_FAILURE(detect(detected));
    m_synthesis->reEnterProcessFrom1(nullptr, true);
    m_reporter.waitForEnd(m_synthesis);
    EXPECT_EQ(m_reporter.events(), (std::vector<std::string>{"progress 0", "cancelled"}));
    EXPECT_EQ(m_synthesis->pickedImage().bytes, nullptr);
    engine::freeRecognitionBuffers(m_synthesis->recognition());
}

} // namespace
