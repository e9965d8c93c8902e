// The synthesis controller's further requests on the test photo: the
// one-pass run (detection and synthesis without an edit step) and the
// syntheses from the detection's own photo with given points.
#include "engine/synthesis/SynthesisAlertView.h"
#include "engine/synthesis/Utility.h"
#include "os/data/TemporaryHome.h"
#include "os/data/sandbox.h"
#include "tests/support/test_data.h"
#include "tools/facegen/facegen.h"

#include <gtest/gtest.h>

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
        // The lock guards the list against messages() and stays held while the base factory makes
        // the view, so the controller still receives an ordinary alert.
        std::lock_guard lock(m_mutex);
        m_messages.push_back(content.message);
        return SynthesisAlertFactory::makeAlertView(content);
    }
    std::vector<std::string> messages()
    {
        // Returns a copy, so the caller compares the messages without holding the lock.
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

// Gives each test a loaded photo, a controller and a reporter that records the controller's events
// as text. A test starts a request with one of the reporter's callbacks, waits for its end, and
// only then reads the events and the state. Tests that need an earlier detection call detect()
// first, which clears the reporter so that only the synthesis is left to check.
class SynthesisRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(facegen::loadPhoto(test_support::testDataPath("astronaut.png"), m_photo, error)) << error;
        m_synthesis = facegen::makeSynthesis(m_reporter, error);
        ASSERT_TRUE(m_synthesis) << error;
    }
    // The factory is set globally, so it is reset after every test, or one test's recorder would
    // receive the next test's alerts.
    void TearDown() override { setSynthesisAlertFactory(nullptr); }

    // The events of a successful synthesis run after its progress codes.
    void expectPackage(const std::vector<std::string>& codes)
    {
        std::vector<std::string> events = m_reporter.events();
        // Two events follow the given codes, "progress 5" and the success line, so five codes mean
        // seven events. The count is asserted first because the indexing below relies on it.
        ASSERT_EQ(events.size(), codes.size() + 2) << ::testing::PrintToString(events);
        for (size_t i = 0; i < codes.size(); ++i)
            EXPECT_EQ(events[i], codes[i]);
        const std::string facePath = m_reporter.facePath();
        EXPECT_EQ(events[codes.size()], "progress 5");
        EXPECT_EQ(events[codes.size() + 1], "success " + facePath);
        EXPECT_EQ(fs::path(facePath).parent_path(), fs::path(LocalSynthesis::getTemporaryDirectory()));
        ASSERT_TRUE(fs::is_regular_file(facePath)) << facePath;
        // A lower bound rather than an exact size: it catches an empty or cut-off package without
        // fixing its length.
        EXPECT_GT(fs::file_size(facePath), 1000000u);
        EXPECT_TRUE(fs::is_regular_file(os::temporaryDirectory() / "FaceData.prm"));
        // A successful run leaves the controller in the Synthesis state; the runs that end
        // unfinished go back to Idle.
        EXPECT_EQ(m_synthesis->state(), SynthesisState::Synthesis);
    }

    // A detection run on the test photo, whose face it finds; `points` gets
    // what it reported.
    void detect(engine::EyeMouthPoints& points)
    {
        m_synthesis->detect(facegen::makeDetectionInput(m_photo), m_reporter.detected());
        m_reporter.waitForEnd(m_synthesis);
        const auto detected = m_reporter.detection();
        // A fatal assertion leaves only this function, which is why the points come back through a
        // parameter and callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(detected && detected->outcome == DetectionResult::Outcome::FaceFound)
            << ::testing::PrintToString(m_reporter.events());
        points = detected->points;
        // Without this, the detection's events would precede the synthesis's and break the exact
        // comparisons.
        m_reporter.reset();
    }

    // Runs a synthesis from the detection's own photo.
    void synthesizeDetectedFace(const DetectedFaceEdit& edit)
    {
        m_synthesis->synthesizeDetectedFace(edit, m_reporter.synthesized());
        m_reporter.waitForEnd(m_synthesis);
    }

    os::TemporaryHome m_home;
    facegen::Photo m_photo;
    // Declared before the controller, so it is destroyed after it: the controller holds callbacks
    // made by this reporter.
    facegen::RunReporter m_reporter;
    std::shared_ptr<LocalSynthesis> m_synthesis;
};

TEST_F(SynthesisRequests, OnePassRunDetectsAndSynthesizesTheTestPhoto)
{
    m_synthesis->detectAndSynthesize(facegen::makeDetectionInput(m_photo), m_reporter.synthesized());
    m_reporter.waitForEnd(m_synthesis);
    expectPackage({"progress 0", "progress 1", "progress 2", "progress 3", "progress 4"});
}

TEST_F(SynthesisRequests, OnePassRunWithoutAFaceSaysSoAndEndsUnfinished)
{
    auto alerts = std::make_shared<RecordingAlerts>();
    setSynthesisAlertFactory(alerts);
    engine::RgbaPhoto gray(64, 64);
    // Sets all four channels to 120, a flat picture with nothing to detect.
    std::memset(gray.data(), 120, gray.byteCount());
    m_synthesis->detectAndSynthesize(std::move(gray), m_reporter.synthesized());
    m_reporter.waitForEnd(m_synthesis);

    // The -1 marks the missing face; a synthesis that lacks its photo is cancelled without it.
    EXPECT_EQ(m_reporter.events(), (std::vector<std::string>{"progress 0", "progress -1", "cancelled"}));
    // Expects exactly one alert, its text looked up by key so that the test does not depend on the
    // language.
    EXPECT_EQ(alerts->messages(), std::vector<std::string>{Utility::localizedStringForKey("Cannot find face")});
    EXPECT_EQ(m_synthesis->state(), SynthesisState::Idle);
}

TEST_F(SynthesisRequests, TurnedAboutTheWorkCentreWithGivenPointsWritesAPackage)
{
    engine::EyeMouthPoints detected;
    ASSERT_NO_FATAL_FAILURE(detect(detected));
    const float* p = kAstronautPoints;
    // The array holds x, y pairs for eye 0, eye 1 and the mouth. These points replace the detected
    // ones; the detection is still needed for its photo.
    synthesizeDetectedFace({{{p[0], p[1]}, {p[2], p[3]}, {p[4], p[5]}}, 0.05f, DetectedFaceEdit::Pivot::WorkCentre});
    // Codes 1 and 2 are absent, unlike in the one-pass run, because the detection has already been
    // done.
    expectPackage({"progress 0", "progress 3", "progress 4"});
}

TEST_F(SynthesisRequests, TurnedAboutTheCropCentreWithTheDetectedPointsWritesAPackage)
{
    engine::EyeMouthPoints detected;
    ASSERT_NO_FATAL_FAILURE(detect(detected));
    synthesizeDetectedFace({detected, 0.0f, DetectedFaceEdit::Pivot::CropCentre});
    expectPackage({"progress 0", "progress 3", "progress 4"});
}

TEST_F(SynthesisRequests, WithoutTheDetectionsPhotoTheSynthesisEndsUnfinished)
{
    engine::EyeMouthPoints detected;
    ASSERT_NO_FATAL_FAILURE(detect(detected));
    // Drops the photo but not the points, which the test holds itself, so the missing photo alone
    // ends the run.
    m_synthesis->releaseDetection();
    synthesizeDetectedFace({detected, 0.0f, DetectedFaceEdit::Pivot::WorkCentre});
    EXPECT_EQ(m_reporter.events(), (std::vector<std::string>{"progress 0", "cancelled"}));
    EXPECT_EQ(m_synthesis->state(), SynthesisState::Idle);
}

} // namespace
