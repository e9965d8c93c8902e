/*
 * Drives the synthesis controller through its public interface: creation, properties, saved-face
 * names, and runs whose photos, points or cancel lead to no face or no package. A run works on its
 * own thread, so delegates, alert views and completions write into one Recorder, whose ordered
 * texts the test then compares. A run test waits first for the completion's text and then for the
 * run thread to let go of the controller; after that it can read the recorder without a lock. In
 * alert mode the test must also turn the main loop itself, because the run waits there for a
 * main-thread step.
 */
#include "engine/synthesis/LocalSynthesis.h"
#include "engine/synthesis/Utility.h"

#include "engine/synthesis/data_paths.h"
#include "os/core/Clock.h"
#include "os/core/Thread.h"
#include "os/data/Localization.h"
#include "os/data/TemporaryHome.h"
#include "os/data/sandbox.h"
#include "tests/support/environment.h"
#include "tests/support/faces/zip_archives.h"
#include "tests/support/test_data.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using engine::testing::writeBytes;
using test_support::ScratchDirectory;
using namespace std::chrono_literals;

// Polls until `done` holds; the runs under test always end, so this only
// waits for the scheduler.
template<typename Predicate>
bool eventually(Predicate done)
{
    // A steady clock keeps the limit independent of changes to the wall clock.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        // The deadline is looked at after the predicate has failed, so a condition that became
        // true during the last sleep still counts as success.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Waits until no run thread holds the controller any more.
void waitForRunsToEnd(const std::shared_ptr<LocalSynthesis>& synthesis)
{
    // One reference means that the test's own pointer is the last one. The completion's text is
    // not enough, because the completion runs on the thread that still holds the controller. A
    // test that keeps a second copy of the pointer would wait here until the timeout. A failed
    // ASSERT leaves this helper and not the calling test.
    ASSERT_TRUE(eventually([&] { return synthesis.use_count() == 1; }));
}

// A photo of width x height whose bytes count up from `first`.
engine::RgbaPhoto countingPhoto(int32_t width, int32_t height, uint8_t first = 0)
{
    engine::RgbaPhoto photo(width, height);
    // The cast wraps at 256: with first = 10, byte 245 is 255 and byte 246 is 0 again.
    for (size_t i = 0; i < photo.byteCount(); ++i)
        photo.data()[i] = static_cast<uint8_t>(first + i);
    return photo;
}

// The fixture object is made anew for each test, so m_home is too. It exists before the test body
// starts and outlives the controllers the body holds in local variables.
class LocalSynthesisTest : public ::testing::Test {
protected:
    std::shared_ptr<LocalSynthesis> make(const std::string& directory = "/faces")
    {
        os::Error error;
        // A function that returns a value cannot use ASSERT, so a failed creation is recorded here
        // and null is handed back. Callers have to test the pointer before they use it.
        auto synthesis = LocalSynthesis::initWithSavedDirectory(directory, &error);
        EXPECT_TRUE(synthesis) << error.description();
        return synthesis;
    }

    // A controller that reports progress codes to `delegate`, as the
    // application sets it up.
    std::shared_ptr<LocalSynthesis> makeWithoutAlert(LocalSynthesisDelegate& delegate)
    {
        auto synthesis = make();
        if (synthesis) {
            // The controller is given a plain address, so the delegate has to stay alive until the
            // last run has ended. The tests declare it ahead of the controller for this reason.
            synthesis->setDelegate(&delegate);
            synthesis->setUseAlertDialog(false);
        }
        return synthesis;
    }

    os::TemporaryHome m_home;
};

TEST(LocalSynthesisFaceParameter, StartsWithTheSynthesisDefaults)
{
    const LocalSynthesisFaceParameter parameter;
    EXPECT_FALSE(parameter.isDrillEyes());
    EXPECT_EQ(parameter.expandLevel(), 30);
    EXPECT_EQ(parameter.bokashiLevel(), 20);
    EXPECT_EQ(parameter.modelSize(), 256);
    EXPECT_EQ(parameter.textureSize(), 512);
    EXPECT_EQ(parameter.y(), 0.5f);
    // The comparison is exact, so the f suffix matters: 0.33 as a double is not equal to 0.33f.
    EXPECT_EQ(parameter.scale(), 0.33f);
    EXPECT_FALSE(parameter.isFilterUsed());
    EXPECT_EQ(parameter.ouputDataType(), 0);
}

TEST_F(LocalSynthesisTest, NewControllerIsIdleWithItsAlertAndDefaults)
{
    // The template is a global that an earlier test in the same process may have filled. Emptying
    // it first makes the later check of its side prove that this creation unpacked it.
    engine::zmTemplate = {};
    auto synthesis = make("/faces/saved");
    ASSERT_TRUE(synthesis);

    // The run tests expect the same -1 once a run has ended, so a new controller and one that has
    // finished its work look alike.
    EXPECT_EQ(synthesis->state(), -1);
    EXPECT_TRUE(synthesis->useAlertDialog());
    EXPECT_FALSE(synthesis->isProcessCancelled());
    EXPECT_EQ(synthesis->faceSavedDirectory(), "/faces/saved");
    // The views exist before any run starts. The alert test depends on this when it installs its
    // factory around the creation alone.
    EXPECT_TRUE(synthesis->progress().alertView());
    EXPECT_TRUE(synthesis->progress().indicatorView());

    const auto parameter = synthesis->faceParameter();
    ASSERT_TRUE(parameter);
    EXPECT_EQ(parameter->expandLevel(), 30);
    EXPECT_EQ(parameter->scale(), 0.33f);

    const fs::path faceAnim = synthesis->faceAnimationSettingPath();
    EXPECT_EQ(faceAnim, fs::path(test_support::bundlePath("RIZuz/Synthesis/faceanim.txt")));
    EXPECT_TRUE(fs::is_regular_file(faceAnim));
    EXPECT_GT(engine::zmTemplate.side, 0) << "the templates are unpacked at creation";
    EXPECT_NE(std::string(engine::faceZubPath).find(LocalSynthesis::getTemporaryDirectory()), std::string::npos);

    const std::string description = synthesis->description();
    // Addresses and the bundle path vary, so the text is checked by the fixed fragments between
    // them. Each fragment is searched for separately, which leaves their order untested.
    for (const char* part : {"<LocalSynthesis: 0x", "delegate = <null>; state = -1; isProcessCancelled = NO; ",
             "faceSavedDirectory = \"/faces/saved\"; faceParameter = <LocalSynthesisFaceParameter: 0x",
             "faceAnimationSettingPath = \"", "useAlertDialog = YES>"})
        EXPECT_NE(description.find(part), std::string::npos) << part << "\nin " << description;
}

TEST_F(LocalSynthesisTest, SettersStoreTheirValues)
{
    auto synthesis = make();
    ASSERT_TRUE(synthesis);
    synthesis->setUseAlertDialog(false);
    synthesis->setFaceSavedDirectory("/elsewhere");
    synthesis->setContourImageFact(2.0f);
    EXPECT_FALSE(synthesis->useAlertDialog());
    EXPECT_EQ(synthesis->faceSavedDirectory(), "/elsewhere");
    EXPECT_EQ(synthesis->contourImageFact(), 2.0f);
    // A second, smaller value has to replace the first one. A setter that kept the larger value or
    // multiplied the two would still give 2 here.
    synthesis->setContourImageFact(1.0f);
    EXPECT_EQ(synthesis->contourImageFact(), 1.0f);
}

TEST_F(LocalSynthesisTest, CreationFailsWithAClearMessageWhenTheBundleLacksEngineData)
{
    ScratchDirectory bundle;
    // The bundle variable now names an empty directory, so the first file that creation looks for
    // is missing.
    test_support::EnvironmentScope bundleVariable("VESPERINE_BUNDLE", bundle.path());

    os::Error error;
    EXPECT_EQ(LocalSynthesis::initWithSavedDirectory("/faces", &error), nullptr);
    EXPECT_EQ(error.domain, LocalSynthesis::ErrorDomain);
    EXPECT_EQ(error.code, LocalSynthesis::MissingExpressionText);
    EXPECT_NE(error.localizedDescription().find("faceanim.txt"), std::string::npos) << error.description();

    // One byte is enough to get past the check for this file. Creation then goes on to the engine
    // data and stops at zm.data, which shows the order of the two checks.
    writeBytes(bundle / "RIZuz/Synthesis/faceanim.txt", {'f'});
    // Without the reset, values left from the first failure could satisfy the checks on the
    // second.
    error = {};
    EXPECT_EQ(LocalSynthesis::init(&error), nullptr);
    EXPECT_EQ(error.code, LocalSynthesis::EngineDataFailed);
    EXPECT_NE(error.localizedDescription().find("zm.data"), std::string::npos) << error.description();
    EXPECT_EQ(LocalSynthesis::init(), nullptr) << "no error out-parameter is needed";
}

TEST_F(LocalSynthesisTest, SavedFaceNamesAreFileNamesInEveryLocale)
{
    auto synthesis = make();
    ASSERT_TRUE(synthesis);
    // The expected names hold a UTC time of day. The C library takes over a changed TZ when
    // tzset() is called.
    test_support::EnvironmentScope zone("TZ", "UTC0");
    ::tzset();
    os::VirtualClockScope clock(os::Date::fromUnixTime(1796768776)); // 2026-12-08 22:26:16 UTC

    struct Case {
        const char* locale;
        const char* expected; // checked when given
    };
    // A hyphen stands where the locale's date text has separators, and one at the end is kept: the
    // "p.m." of en_CA becomes "p-m-". Rows without an expected name are still held to the two
    // rules in the loop, no forbidden character and not empty.
    const Case cases[] = {
        {"en_US.UTF-8", "12-8-26-10-26-16-PM"},
        {"ja_JP.UTF-8", "2026-12-08-22-26-16"},
        {"de_DE.UTF-8", "08-12-26-22-26-16"},
        {"en_CA.UTF-8", "2026-12-08-10-26-16-p-m-"},
        {"ko_KR.UTF-8", nullptr},
        {"fr_FR.UTF-8", nullptr},
        {"zh_CN.UTF-8", nullptr},
        {"C", nullptr},
    };
    for (const Case& c : cases) {
        // LC_ALL takes precedence over LANG and the other LC_ variables, so the machine's own
        // settings do not influence the result. The scope ends with the pass, before the next
        // locale is set.
        test_support::EnvironmentScope locale("LC_ALL", c.locale);
        const std::string name = LocalSynthesis::savedFaceName();
        // A slash would split the name into directories, and a dot could be taken for the start of
        // an extension.
        EXPECT_EQ(name.find_first_of(":/. "), std::string::npos) << c.locale << ": " << name;
        EXPECT_FALSE(name.empty());
        if (c.expected) {
            EXPECT_EQ(name, c.expected) << c.locale;
        }
    }
    ::unsetenv("TZ");
    ::tzset();
}

TEST_F(LocalSynthesisTest, TemporaryDirectoryHasNoTrailingSlash)
{
    // A caller that joins a file name with its own slash then gets one slash and not two.
    const std::string tmp = LocalSynthesis::getTemporaryDirectory();
    EXPECT_EQ(fs::path(tmp), os::temporaryDirectory());
    EXPECT_NE(tmp.back(), '/');
}

TEST_F(LocalSynthesisTest, SharedInstanceIsMadeOnceAndKept)
{
    const auto shared = LocalSynthesis::sharedInstance();
    ASSERT_TRUE(shared);
    // Shared pointers compare by address, so this asks for the same object and not for one with
    // equal contents.
    EXPECT_EQ(LocalSynthesis::sharedInstance(), shared);
    EXPECT_EQ(shared->faceSavedDirectory(), "");
}

// Records what reaches the delegate and the alert, with the thread each came on.
struct Recorder {
    struct Event {
        std::string what;
        std::shared_ptr<os::Thread> thread;
    };

    // Called from run threads and from the main thread. The thread is noted under the same lock as
    // the text, so the order of the events and their threads belong together.
    void add(std::string what)
    {
        std::lock_guard lock(mutex);
        events.push_back({std::move(what), os::Thread::current()});
        changed.notify_all();
    }
    bool has(const std::string& what)
    {
        std::lock_guard lock(mutex);
        return indexOf(what) >= 0;
    }
    // Takes no lock itself: has() and waitFor() call it with the mutex held, and locking a
    // std::mutex twice on one thread is not allowed. Returns the first match, or -1 when the text
    // has not been recorded.
    int indexOf(const std::string& what) const
    {
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i].what == what)
                return static_cast<int>(i);
        }
        return -1;
    }
    // The predicate is tested before the first sleep, so an event recorded before the call counts
    // too. False means that the time ran out, which the alert test uses to show that something has
    // not happened yet.
    bool waitFor(const std::string& what, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return indexOf(what) >= 0; });
    }
    std::vector<std::string> texts()
    {
        std::lock_guard lock(mutex);
        std::vector<std::string> result;
        for (const Event& event : events)
            result.push_back(event.what);
        return result;
    }

    std::mutex mutex;
    std::condition_variable changed;
    // Tests read or clear this directly, without the mutex, while no run is active.
    std::vector<Event> events;
};

// Overrides the progress message alone, so the other delegate messages keep the behaviour of the
// base class.
class ProgressOnlyDelegate : public LocalSynthesisDelegate {
public:
    explicit ProgressOnlyDelegate(Recorder& recorder)
        : m_recorder(recorder)
    {
    }
    void synthesisProcessChanged(int32_t code) override { m_recorder.add("progress " + std::to_string(code)); }

protected:
    Recorder& m_recorder;
};

class FullDelegate : public ProgressOnlyDelegate {
public:
    using ProgressOnlyDelegate::ProgressOnlyDelegate;
    void synthesisProcessDidStart(LocalSynthesis&) override { m_recorder.add("did start"); }
    void synthesisUIDidStart(LocalSynthesis&) override { m_recorder.add("ui did start"); }
    void synthesisUIDidEnd(LocalSynthesis&) override { m_recorder.add("ui did end"); }
    std::optional<std::string> localSynthesis(LocalSynthesis&, int32_t state) override
    {
        // One state gets a text of its own and the others none, in which case the alert falls back
        // on its built-in message. The call is not recorded; its effect shows in the "alert
        // message" event.
        if (state == SynthesisState::Started)
            return "Looking for a face";
        return std::nullopt;
    }
};

// Makes stand-alone views that draw nothing and write each call into the recorder. They hold the
// recorder by reference, and the controller keeps the views, so the recorder must outlive the
// controller.
class RecordingAlertFactory : public SynthesisAlertFactory {
public:
    explicit RecordingAlertFactory(Recorder& recorder)
        : m_recorder(recorder)
    {
    }
    std::shared_ptr<SynthesisAlertView> makeAlertView(const SynthesisAlertContent& content) override
    {
        m_recorder.add("alert made: " + content.message);
        struct Alert : SynthesisAlertView {
            explicit Alert(Recorder& recorder)
                : recorder(recorder)
            {
            }
            void show() override { recorder.add("alert shown"); }
            void setMessage(const std::string& message) override { recorder.add("alert message: " + message); }
            void dismiss(int button, bool) override { recorder.add("alert dismissed " + std::to_string(button)); }
            Recorder& recorder;
        };
        return std::make_shared<Alert>(m_recorder);
    }
    std::shared_ptr<SynthesisActivityIndicator> makeActivityIndicator() override
    {
        struct Spinner : SynthesisActivityIndicator {
            explicit Spinner(Recorder& recorder)
                : recorder(recorder)
            {
            }
            void start(SynthesisAlertView&, float x, float y) override
            {
                // The casts keep the text short: std::to_string on a float would give "142.000000"
                // in place of "142".
                recorder.add("spinner started at " + std::to_string(int(x)) + "," + std::to_string(int(y)));
            }
            void stop() override { recorder.add("spinner stopped"); }
            Recorder& recorder;
        };
        return std::make_shared<Spinner>(m_recorder);
    }

private:
    Recorder& m_recorder;
};

// Completions that add what a run handed back to a Recorder: "no face",
// "face found", "unfinished" for detections, "package" and "no package" for
// syntheses.
DetectionCompletion recordDetection(Recorder& recorder, DetectionResult* kept = nullptr)
{
    return [&recorder, kept](DetectionResult result) {
        // Indexed by the numeric value of the outcome, so the order must follow the enumeration: 0
        // is "face found", 1 "no face" and 2 "unfinished".
        const char* names[] = {"face found", "no face", "unfinished"};
        const std::string name = names[static_cast<int>(result.outcome)];
        // The result is stored before its name is recorded, because add() wakes the waiting test,
        // which may then read *kept. The name was looked up earlier, while the result had not been
        // moved from.
        if (kept)
            *kept = std::move(result);
        recorder.add(name);
    };
}

SynthesisCompletion recordSynthesis(Recorder& recorder)
{
    // The package itself is dropped; the tests need to know only whether there was one.
    return [&recorder](std::optional<FacePackage> package) { recorder.add(package ? "package" : "no package"); };
}

// A 512 x 512 photo without a face: gray, with one marked pixel.
constexpr int kPhotoSide = 512;
// The mark lies off the centre on both axes and at different distances from the edges, so a
// mirrored, a turned and an unchanged image put it in different places.
constexpr int kMarkX = 100;
constexpr int kMarkY = 50;

engine::RgbaPhoto markedPhoto()
{
    engine::RgbaPhoto photo(kPhotoSide, kPhotoSide);
    std::memset(photo.data(), 90, photo.byteCount());
    // Rows count from the top here: (50 * 512 + 100) * 4 gives byte offset 102800.
    uint8_t* mark = photo.data() + (kMarkY * kPhotoSide + kMarkX) * 4;
    // Four different values, none equal to the gray of 90, so swapped channels would show as well.
    mark[0] = 10;
    mark[1] = 20;
    mark[2] = 30;
    mark[3] = 40;
    return photo;
}

// The bytes of work-image pixel (x, y), y counted from the bottom row.
std::vector<uint8_t> workPixel(const std::vector<uint32_t>& image, int x, int y)
{
    // Reads the pixel's bytes in memory order, which gives the same channel order on any machine,
    // unlike shifting the 32-bit value.
    const auto* pixel = reinterpret_cast<const uint8_t*>(image.data() + y * kPhotoSide + x);
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

bool withinOne(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected)
{
    // The sizes are compared first because this form of std::equal takes the second range to be as
    // long as the first. The bytes are promoted to int before the subtraction, so 9 - 10 is -1 and
    // not 255.
    return actual.size() == expected.size() &&
        std::equal(
            actual.begin(), actual.end(), expected.begin(), [](uint8_t a, uint8_t b) { return std::abs(a - b) <= 1; });
}

TEST_F(LocalSynthesisTest, DetectionWithoutAFaceHandsBackTheLastWorkImage)
{
    Recorder recorder;
    ProgressOnlyDelegate delegate(recorder);
    auto synthesis = makeWithoutAlert(delegate);
    ASSERT_TRUE(synthesis);

    // The thread checks below tell the run's thread from the main one, which needs the test itself
    // to be on the main thread.
    ASSERT_TRUE(os::isMainThread());
    DetectionResult result;
    synthesis->detect(markedPhoto(), recordDetection(recorder, &result));
    ASSERT_TRUE(recorder.waitFor("no face", 20s));
    waitForRunsToEnd(synthesis);

    // The whole list is compared, so an extra or repeated message fails the test as well as a
    // missing one.
    EXPECT_EQ(recorder.texts(), (std::vector<std::string>{"progress 0", "progress -1", "no face"}));
    EXPECT_FALSE(recorder.events[0].thread->isMainThread());
    EXPECT_EQ(recorder.events[0].thread, recorder.events[1].thread);
    EXPECT_EQ(recorder.events[2].thread, recorder.events[1].thread) << "the completion comes on the run's thread";
    EXPECT_EQ(synthesis->state(), -1);
    EXPECT_FALSE(synthesis->isProcessCancelled());

    // The point editor gets the work image of the last attempt, the half
    // turn: upside down, that is the photo mirrored left to right.
    ASSERT_EQ(result.workImage.size(), size_t(kPhotoSide * kPhotoSide));
    // (The resampling's fixed point may lose one unit.)
    EXPECT_PRED2(withinOne, workPixel(result.workImage, kPhotoSide - 1 - kMarkX, kMarkY),
        (std::vector<uint8_t>{10, 20, 30, 40}));
    // Without a turn the mark, 50 rows below the top, would lie here, at x 100 and row 512 - 1 -
    // 50 = 461 from the bottom. The half turn moves it to x 512 - 1 - 100 = 411 and row 50 from
    // the bottom, so this place must be plain gray.
    EXPECT_PRED2(withinOne, workPixel(result.workImage, kMarkX, kPhotoSide - 1 - kMarkY),
        (std::vector<uint8_t>{90, 90, 90, 90}));
}

TEST_F(LocalSynthesisTest, DetectionOfAnEmptyPhotoHandsBackABlankWorkImage)
{
    Recorder recorder;
    ProgressOnlyDelegate delegate(recorder);
    auto synthesis = makeWithoutAlert(delegate);
    ASSERT_TRUE(synthesis);

    DetectionResult result;
    // An empty photo is not an error for the caller: the run reports the same steps as for a photo
    // without a face and still hands back an image of full size.
    synthesis->detect(engine::RgbaPhoto(), recordDetection(recorder, &result));
    ASSERT_TRUE(recorder.waitFor("no face", 20s));
    waitForRunsToEnd(synthesis);
    EXPECT_EQ(recorder.texts(), (std::vector<std::string>{"progress 0", "progress -1", "no face"}));
    ASSERT_EQ(result.workImage.size(), size_t(512 * 512));
    // Comparing whole pixels with 0 covers the fourth byte too, so the blank image is zero in
    // every channel.
    EXPECT_EQ(std::count(result.workImage.begin(), result.workImage.end(), 0u), 512 * 512);
}

TEST_F(LocalSynthesisTest, AlertModeRunWaitsForTheMainLoopToCloseTheAlert)
{
    Recorder recorder;
    setSynthesisAlertFactory(std::make_shared<RecordingAlertFactory>(recorder));
    auto synthesis = make();
    // The views were made during make(), so the factory has done its work. It is reset before the
    // ASSERT can leave the test; otherwise the global factory would keep a reference to a recorder
    // that is gone.
    setSynthesisAlertFactory(nullptr);
    ASSERT_TRUE(synthesis);
    FullDelegate delegate(recorder);
    synthesis->setDelegate(&delegate);

    synthesis->detect(countingPhoto(2, 2), recordDetection(recorder));
    ASSERT_TRUE(recorder.waitFor("did start", 20s));
    // The run now waits for the main thread to close the alert; it cannot
    // report the missing face while the main loop does not run.
    EXPECT_FALSE(recorder.waitFor("progress -1", 100ms));
    EXPECT_FALSE(recorder.has("alert dismissed 0"));

    // Each pass lets the main loop work for at most about 50 ms, then looks again for the
    // completion, which arrives from the worker and not from the loop.
    while (!recorder.has("no face"))
        os::RunLoop::main()->runMode(os::RunLoop::DefaultMode, os::now().addingSeconds(0.05), true);
    waitForRunsToEnd(synthesis);

    // The alert's texts come from the bundle's localisation table.
    const std::string made = "alert made: " + Utility::localizedStringForKey("Processing");
    // The order is fixed although two threads write. The main-thread steps stay queued until the
    // loop above runs, after "did start" was seen, and the worker waits for the alert to close
    // before it sends "progress -1". There is no "progress 0", because in alert mode the started
    // state goes into the alert's message.
    const std::vector<std::string> expected = {
        made,           // at creation
        "did start",    // worker
        "ui did start", // main, then the alert steps in order
        "alert shown", "spinner started at 142,70", "alert message: Looking for a face", "spinner stopped",
        "alert dismissed 0",
        "progress -1", // worker, after the main thread closed the alert
        "no face",     // the completion, on the worker
    };
    EXPECT_EQ(recorder.texts(), expected);
    for (const Recorder::Event& event : recorder.events) {
        const bool worker = event.what == "did start" || event.what == "progress -1" || event.what == "no face";
        // The alert is made at creation, before the run, so its event is left out of the
        // comparison of threads.
        if (event.what != made) {
            EXPECT_EQ(event.thread->isMainThread(), !worker) << event.what;
        }
    }
    EXPECT_EQ(synthesis->state(), -1);
}

// A synthesis whose photo cannot be a work image ends right after it starts.
TEST_F(LocalSynthesisTest, SynthesisOfAPhotoThatIsNotAWorkImageEndsWithoutAPackage)
{
    Recorder recorder;
    FullDelegate delegate(recorder);
    auto synthesis = makeWithoutAlert(delegate);
    ASSERT_TRUE(synthesis);

    // The two eyes differ, unlike those of the refused points in the next test, so it is the photo
    // that ends these runs.
    const engine::EyeMouthPoints points = {{0.6f, 0.5f}, {0.4f, 0.5f}, {0.5f, 0.3f}};
    // Too small, empty, and correct in width but half the height. The loop variable is a copy,
    // since the elements of an initializer list are const and could not be moved into the call.
    for (engine::RgbaPhoto photo : {countingPhoto(2, 2, 10), engine::RgbaPhoto(), countingPhoto(512, 256)}) {
        SCOPED_TRACE(testing::Message() << photo.width() << " x " << photo.height());
        // Otherwise the "no package" of the previous pass would satisfy the wait at once. No run
        // is active at this point, so no lock is needed.
        recorder.events.clear();
        synthesis->synthesize(std::move(photo), points, recordSynthesis(recorder));
        ASSERT_TRUE(recorder.waitFor("no package", 20s));
        waitForRunsToEnd(synthesis);
        // The delegate would record "did start" too, but that message belongs to alert mode.
        EXPECT_EQ(recorder.texts(), (std::vector<std::string>{"progress 0", "no package"}));
        EXPECT_EQ(synthesis->state(), -1);
    }
}

// The edited points the part search refuses (the eyes coincide): the run
// starts and ends unfinished.
TEST_F(LocalSynthesisTest, SynthesisFromRefusedPointsEndsWithoutAPackage)
{
    Recorder recorder;
    FullDelegate delegate(recorder);
    auto synthesis = makeWithoutAlert(delegate);
    ASSERT_TRUE(synthesis);

    // The photo has the size of a work image, so the run gets past the photo and ends because of
    // the points.
    synthesis->synthesize(markedPhoto(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.3f}}, recordSynthesis(recorder));
    ASSERT_TRUE(recorder.waitFor("no package", 20s));
    waitForRunsToEnd(synthesis);
    EXPECT_EQ(recorder.texts(), (std::vector<std::string>{"progress 0", "no package"}));
    EXPECT_EQ(synthesis->state(), -1);
}

TEST_F(LocalSynthesisTest, SynthesisFromTheDetectedPhotoWithoutADetectionEndsWithoutAPackage)
{
    Recorder recorder;
    FullDelegate delegate(recorder);
    auto synthesis = makeWithoutAlert(delegate);
    ASSERT_TRUE(synthesis);

    // The controller is new and has no photo from a detection. The request is still accepted: the
    // run starts, reports it, and calls the completion without a package.
    synthesis->synthesizeDetectedFace({{{0.6f, 0.5f}, {0.4f, 0.5f}, {0.5f, 0.3f}}, 0.1f}, recordSynthesis(recorder));
    ASSERT_TRUE(recorder.waitFor("no package", 20s));
    waitForRunsToEnd(synthesis);
    EXPECT_EQ(recorder.texts(), (std::vector<std::string>{"progress 0", "no package"}));
}

TEST_F(LocalSynthesisTest, CancelledDetectionEndsUnfinished)
{
    Recorder recorder;
    // The cancel comes before the run's first test.
    struct CancellingDelegate : FullDelegate {
        using FullDelegate::FullDelegate;
        void synthesisProcessChanged(int32_t code) override
        {
            // This runs on the run's own thread, inside the report of its first step, so the
            // cancel is in place before the run looks for one. The code is recorded afterwards,
            // which is why "progress 0" still appears.
            if (code == SynthesisProgress::Started)
                synthesis->cancel();
            FullDelegate::synthesisProcessChanged(code);
        }
        // Set after creation, because the controller needs the delegate first. No run starts
        // before it is set, and a run keeps the controller alive while the pointer is used.
        LocalSynthesis* synthesis = nullptr;
    } cancelling(recorder);
    auto synthesis = makeWithoutAlert(cancelling);
    ASSERT_TRUE(synthesis);
    cancelling.synthesis = synthesis.get();
    DetectionResult result;
    // Filled beforehand, so that the empty image found later must come from the run and not from
    // the initial value.
    result.workImage.assign(4, 1);
    synthesis->detect(countingPhoto(2, 2), recordDetection(recorder, &result));
    ASSERT_TRUE(recorder.waitFor("unfinished", 20s));
    waitForRunsToEnd(synthesis);

    EXPECT_EQ(recorder.texts(), (std::vector<std::string>{"progress 0", "unfinished"}));
    EXPECT_TRUE(result.workImage.empty()) << "a cancelled detection hands back no work image";
    // The end of the run clears the cancel, so the next run on this controller would not start out
    // cancelled.
    EXPECT_FALSE(synthesis->isProcessCancelled());
    EXPECT_EQ(synthesis->state(), -1);
}

} // namespace
