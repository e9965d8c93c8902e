#include "engine/synthesis/LocalSynthesis.h"
#include "engine/synthesis/Utility.h"

#include "engine/detect/engine_input.h"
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
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Waits until no run thread holds the controller any more.
void waitForRunsToEnd(const std::shared_ptr<LocalSynthesis>& synthesis)
{
    ASSERT_TRUE(eventually([&] { return synthesis.use_count() == 1; }));
}

char* makeBytes(size_t length, uint8_t first = 0)
{
    auto* bytes = static_cast<char*>(std::malloc(length));
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(first + i);
    return bytes;
}

class LocalSynthesisTest : public ::testing::Test {
protected:
    std::shared_ptr<LocalSynthesis> make(const std::string& directory = "/faces")
    {
        os::Error error;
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
    EXPECT_EQ(parameter.scale(), 0.33f);
    EXPECT_FALSE(parameter.isFilterUsed());
    EXPECT_EQ(parameter.ouputDataType(), 0);
}

TEST_F(LocalSynthesisTest, NewControllerIsIdleWithItsAlertAndDefaults)
{
    engine::zmTemplate = {};
    auto synthesis = make("/faces/saved");
    ASSERT_TRUE(synthesis);

    EXPECT_EQ(synthesis->state(), -1);
    EXPECT_TRUE(synthesis->useAlertDialog());
    EXPECT_FALSE(synthesis->isProcessCancelled());
    EXPECT_FALSE(synthesis->useEditedPickedImage());
    EXPECT_EQ(synthesis->editRotation(), 0);
    EXPECT_EQ(synthesis->faceSavedDirectory(), "/faces/saved");
    EXPECT_EQ(synthesis->pickedImage().bytes, nullptr);
    EXPECT_TRUE(synthesis->alertView());
    EXPECT_TRUE(synthesis->indicatorView());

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
    for (const char* part : {"<LocalSynthesis: 0x", "delegate = <null>; state = -1; isProcessCancelled = NO; ",
             "faceSavedDirectory = \"/faces/saved\"; faceParameter = <LocalSynthesisFaceParameter: 0x",
             "pickedImage = ; useEditedPickedImage = NO; faceAnimationSettingPath = \"",
             "useAlertDialog = YES; EditRotation = 0.000000; reenterImageData = (nil)>"})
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
    EXPECT_EQ(engine::contourImageFact, 2.0f);
    synthesis->setContourImageFact(1.0f);
    EXPECT_EQ(engine::contourImageFact, 1.0f);
}

TEST_F(LocalSynthesisTest, CreationFailsWithAClearMessageWhenTheBundleLacksEngineData)
{
    ScratchDirectory bundle;
    test_support::EnvironmentScope bundleVariable("VESPERINE_BUNDLE", bundle.path());

    os::Error error;
    EXPECT_EQ(LocalSynthesis::initWithSavedDirectory("/faces", &error), nullptr);
    EXPECT_EQ(error.domain, LocalSynthesis::ErrorDomain);
    EXPECT_EQ(error.code, LocalSynthesis::MissingExpressionText);
    EXPECT_NE(error.localizedDescription().find("faceanim.txt"), std::string::npos) << error.description();

    writeBytes(bundle / "RIZuz/Synthesis/faceanim.txt", {'f'});
    error = {};
    EXPECT_EQ(LocalSynthesis::init(&error), nullptr);
    EXPECT_EQ(error.code, LocalSynthesis::EngineDataFailed);
    EXPECT_NE(error.localizedDescription().find("zm.data"), std::string::npos) << error.description();
    EXPECT_EQ(LocalSynthesis::init(), nullptr) << "no error out-parameter is needed";
}

// A 3 x 2 image whose pixel (column, row) holds the bytes (column, row, 7, 9).
PickedImage labelledImage()
{
    PickedImage image;
    image.length = 3 * 2 * 4;
    image.size = {3, 2};
    image.bytes = static_cast<char*>(std::malloc(24));
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            char* pixel = image.bytes + (row * 3 + column) * 4;
            pixel[0] = static_cast<char>(column);
            pixel[1] = static_cast<char>(row);
            pixel[2] = 7;
            pixel[3] = 9;
        }
    }
    return image;
}

struct Pixel {
    int column;
    int row;
    bool operator==(const Pixel&) const = default;
};

Pixel sourceOf(const PickedImage& image, int x, int y)
{
    const char* pixel = image.bytes + (y * static_cast<int>(image.size.width) + x) * 4;
    EXPECT_EQ(pixel[2], 7);
    EXPECT_EQ(pixel[3], 9);
    return {pixel[0], pixel[1]};
}

TEST(LocalSynthesisRotation, TurnsThePickedImageByQuarterTurns)
{
    const PickedImage source = labelledImage();
    struct Case {
        int32_t angle;
        float width, height;
        Pixel (*expected)(int x, int y); // the source pixel of result pixel (x, y)
    };
    const Case cases[] = {
        {1, 2, 3,
            [](int x, int y) {
                return Pixel{y, 1 - x};
            }},
        {2, 3, 2,
            [](int x, int y) {
                return Pixel{2 - x, 1 - y};
            }},
        {3, 2, 3,
            [](int x, int y) {
                return Pixel{2 - y, x};
            }},
        {0, 3, 2,
            [](int x, int y) {
                return Pixel{x, y};
            }},
        {7, 3, 2,
            [](int x, int y) {
                return Pixel{x, y};
            }},
        {-1, 3, 2,
            [](int x, int y) {
                return Pixel{x, y};
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        PickedImage rotated = LocalSynthesis::rotatePickedImage(source, c.angle);
        ASSERT_NE(rotated.bytes, nullptr);
        EXPECT_NE(rotated.bytes, source.bytes);
        EXPECT_EQ(rotated.length, 24);
        EXPECT_EQ(rotated.size.width, c.width);
        EXPECT_EQ(rotated.size.height, c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(sourceOf(rotated, x, y), c.expected(x, y)) << "result pixel " << x << "," << y;
        }
        std::free(rotated.bytes);
    }

    PickedImage quarter = LocalSynthesis::rotatePickedImage(source, 1);
    EXPECT_EQ(sourceOf(quarter, 0, 0), (Pixel{0, 1}));
    EXPECT_EQ(sourceOf(quarter, 1, 2), (Pixel{2, 0}));
    std::free(quarter.bytes);
    PickedImage threeQuarters = LocalSynthesis::rotatePickedImage(source, 3);
    EXPECT_EQ(sourceOf(threeQuarters, 0, 0), (Pixel{2, 0}));
    std::free(threeQuarters.bytes);
    PickedImage half = LocalSynthesis::rotatePickedImage(source, 2);
    EXPECT_EQ(sourceOf(half, 0, 0), (Pixel{2, 1}));
    std::free(half.bytes);
    std::free(source.bytes);
}

TEST(LocalSynthesisRotation, ImagesWhoseSizeDoesNotFitTheirBytesGiveZeroFilledCopies)
{
    PickedImage source = labelledImage();
    struct Case {
        int32_t length;
        float width, height;
    };
    const Case cases[] = {
        {20, 3, 2}, // shorter than width x height x 4: nothing may be read
        {24, 0, 2},
        {24, 3, -2},
        {24, 4, 2},
    };
    for (const Case& c : cases) {
        PickedImage image = source;
        image.length = c.length;
        image.size = {c.width, c.height};
        PickedImage rotated = LocalSynthesis::rotatePickedImage(image, 1);
        ASSERT_NE(rotated.bytes, nullptr);
        EXPECT_EQ(rotated.length, c.length);
        EXPECT_EQ(std::string(rotated.bytes, static_cast<size_t>(c.length)),
            std::string(static_cast<size_t>(c.length), '\0'));
        std::free(rotated.bytes);
    }
    PickedImage empty;
    EXPECT_EQ(LocalSynthesis::rotatePickedImage(empty, 1).bytes, nullptr);
    std::free(source.bytes);
}

TEST_F(LocalSynthesisTest, PickedImageIsAdoptedAndReleasedOnce)
{
    auto synthesis = make();
    ASSERT_TRUE(synthesis);
    char* first = makeBytes(3 * 2 * 4);
    synthesis->initPickedImageWithData(first, 3, 2);
    EXPECT_EQ(synthesis->pickedImage().bytes, first);
    EXPECT_EQ(synthesis->pickedImage().length, 24);
    EXPECT_EQ(synthesis->pickedImage().size.width, 3);
    EXPECT_EQ(synthesis->pickedImage().size.height, 2);

    // Adopting another image releases the first (the leak check sees it).
    char* second = makeBytes(4);
    synthesis->initPickedImageWithData(second, 1, 1);
    EXPECT_EQ(synthesis->pickedImage().bytes, second);

    engine::engineInputImage = {reinterpret_cast<uint8_t*>(second), 1, 1};
    synthesis->releasePickedImage();
    synthesis->releasePickedImage(); // a second free would stop the sanitizer build
    EXPECT_EQ(synthesis->pickedImage().bytes, nullptr);
    EXPECT_EQ(synthesis->pickedImage().length, 0);
    EXPECT_EQ(synthesis->pickedImage().size.width, 0);
    EXPECT_EQ(synthesis->pickedImage().size.height, 0);
    EXPECT_EQ(engine::engineInputImage.pixels, nullptr) << "the engine input must not name freed pixels";
}

TEST_F(LocalSynthesisTest, SavedFaceNamesAreFileNamesInEveryLocale)
{
    auto synthesis = make();
    ASSERT_TRUE(synthesis);
    test_support::EnvironmentScope zone("TZ", "UTC0");
    ::tzset();
    os::VirtualClockScope clock(os::Date::fromUnixTime(1796768776)); // 2026-12-08 22:26:16 UTC

    struct Case {
        const char* locale;
        const char* expected; // checked when given
    };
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
        test_support::EnvironmentScope locale("LC_ALL", c.locale);
        const std::string name = synthesis->savedFaceName();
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
    const std::string tmp = LocalSynthesis::getTemporaryDirectory();
    EXPECT_EQ(fs::path(tmp), os::temporaryDirectory());
    EXPECT_NE(tmp.back(), '/');
}

// Records what reaches the delegate and the alert, with the thread each came on.
struct Recorder {
    struct Event {
        std::string what;
        std::shared_ptr<os::Thread> thread;
    };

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
    int indexOf(const std::string& what) const
    {
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i].what == what)
                return static_cast<int>(i);
        }
        return -1;
    }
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
    std::vector<Event> events;
};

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
    void synthesisProcessDidCancelled(LocalSynthesis&) override { m_recorder.add("did cancel"); }
    void synthesisUIDidStart(LocalSynthesis&) override { m_recorder.add("ui did start"); }
    void synthesisUIDidEnd(LocalSynthesis&) override { m_recorder.add("ui did end"); }
    std::optional<std::string> localSynthesis(LocalSynthesis&, int32_t state) override
    {
        if (state == SynthesisState::Started)
            return "Looking for a face";
        return std::nullopt;
    }
};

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

// A 512 x 512 photo without a face: gray, with one marked pixel.
constexpr int kPhotoSide = 512;
constexpr int kMarkX = 100;
constexpr int kMarkY = 50;

char* markedPhoto()
{
    auto* bytes = static_cast<char*>(std::malloc(kPhotoSide * kPhotoSide * 4));
    std::memset(bytes, 90, kPhotoSide * kPhotoSide * 4);
    char* mark = bytes + (kMarkY * kPhotoSide + kMarkX) * 4;
    mark[0] = 10;
    mark[1] = 20;
    mark[2] = 30;
    mark[3] = 40;
    return bytes;
}

// The bytes of work-image pixel (x, y), y counted from the bottom row.
std::vector<uint8_t> workPixel(const uint32_t* image, int x, int y)
{
    const auto* pixel = reinterpret_cast<const uint8_t*>(image + y * kPhotoSide + x);
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

bool withinOne(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected)
{
    return actual.size() == expected.size() &&
        std::equal(
            actual.begin(), actual.end(), expected.begin(), [](uint8_t a, uint8_t b) { return std::abs(a - b) <= 1; });
}

TEST_F(LocalSynthesisTest, DetectionWithoutAFaceKeepsTheLastWorkImageAndReleasesThePhoto)
{
    Recorder recorder;
    ProgressOnlyDelegate delegate(recorder);
    auto synthesis = makeWithoutAlert(delegate);
    ASSERT_TRUE(synthesis);

    ASSERT_TRUE(os::isMainThread());
    synthesis->startDetectWithData(markedPhoto(), kPhotoSide, kPhotoSide);
    ASSERT_TRUE(recorder.waitFor("progress -1", 20s));
    waitForRunsToEnd(synthesis);

    EXPECT_EQ(recorder.texts(), (std::vector<std::string>{"progress 0", "progress -1"}));
    EXPECT_FALSE(recorder.events[0].thread->isMainThread());
    EXPECT_EQ(recorder.events[0].thread, recorder.events[1].thread);
    EXPECT_EQ(synthesis->state(), -1);
    EXPECT_FALSE(synthesis->isProcessCancelled());
    // Nothing needs the photo or its rotations any more, and the engine input
    // names none of them.
    EXPECT_EQ(synthesis->pickedImage().bytes, nullptr);
    EXPECT_EQ(engine::engineInputImage.pixels, nullptr);

    // The point editor gets the work image of the last attempt, the half
    // turn: upside down, that is the photo mirrored left to right.
    int32_t size[2] = {};
    const uint32_t* image = synthesis->getImageForDetection(size);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(size[0], 512);
    EXPECT_EQ(size[1], 512);
    // (The resampling's fixed point may lose one unit.)
    EXPECT_PRED2(withinOne, workPixel(image, kPhotoSide - 1 - kMarkX, kMarkY), (std::vector<uint8_t>{10, 20, 30, 40}));
    EXPECT_PRED2(withinOne, workPixel(image, kMarkX, kPhotoSide - 1 - kMarkY), (std::vector<uint8_t>{90, 90, 90, 90}));

    // Giving up on the editor releases it.
    synthesis->cancelProcessAt1();
    size[0] = size[1] = 0;
    EXPECT_EQ(synthesis->getImageForDetection(size), nullptr);
    EXPECT_EQ(size[0], 512);
    EXPECT_EQ(size[1], 512);
    EXPECT_EQ(synthesis->getImageAfterDetection(size), nullptr);
}

TEST_F(LocalSynthesisTest, DetectionOfAnEmptyPhotoHandsTheEditorABlankWorkImage)
{
    Recorder recorder;
    ProgressOnlyDelegate delegate(recorder);
    auto synthesis = makeWithoutAlert(delegate);
    ASSERT_TRUE(synthesis);

    synthesis->startDetectWithData(nullptr, 0, 0);
    ASSERT_TRUE(recorder.waitFor("progress -1", 20s));
    waitForRunsToEnd(synthesis);
    EXPECT_EQ(recorder.texts(), (std::vector<std::string>{"progress 0", "progress -1"}));
    int32_t size[2];
    const uint32_t* image = synthesis->getImageForDetection(size);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::count(image, image + 512 * 512, 0u), 512 * 512);
    synthesis->cancelProcessAt1();
}

TEST_F(LocalSynthesisTest, AlertModeRunWaitsForTheMainLoopToCloseTheAlert)
{
    Recorder recorder;
    setSynthesisAlertFactory(std::make_shared<RecordingAlertFactory>(recorder));
    auto synthesis = make();
    setSynthesisAlertFactory(nullptr);
    ASSERT_TRUE(synthesis);
    FullDelegate delegate(recorder);
    synthesis->setDelegate(&delegate);

    synthesis->startDetectWithData(makeBytes(16), 2, 2);
    ASSERT_TRUE(recorder.waitFor("did start", 20s));
    // The run now waits for the main thread to close the alert; it cannot
    // report the missing face while the main loop does not run.
    EXPECT_FALSE(recorder.waitFor("progress -1", 100ms));
    EXPECT_FALSE(recorder.has("alert dismissed 0"));

    while (!recorder.has("progress -1"))
        os::RunLoop::main()->runMode(os::RunLoop::DefaultMode, os::now().addingSeconds(0.05), true);
    waitForRunsToEnd(synthesis);

    // The alert's texts come from the bundle's localisation table.
    const std::string made = "alert made: " + Utility::localizedStringForKey("Processing");
    const std::vector<std::string> expected = {
        made,           // at creation
        "did start",    // worker
        "ui did start", // main, then the alert steps in order
        "alert shown", "spinner started at 142,70", "alert message: Looking for a face", "spinner stopped",
        "alert dismissed 0",
        "progress -1", // worker, after the main thread closed the alert
    };
    EXPECT_EQ(recorder.texts(), expected);
    for (const Recorder::Event& event : recorder.events) {
        const bool worker = event.what == "did start" || event.what == "progress -1";
        if (event.what != made) {
            EXPECT_EQ(event.thread->isMainThread(), !worker) << event.what;
        }
    }
    EXPECT_EQ(synthesis->state(), -1);
}

// Keeps the engine input and the work image as the synthesis run starts.
struct EngineInputDelegate : FullDelegate {
    using FullDelegate::FullDelegate;
    void synthesisProcessChanged(int32_t code) override
    {
        if (code == SynthesisProgress::Started) {
            const engine::EngineInputImage input = engine::engineInputImage;
            size = {input.width, input.height};
            if (input.pixels)
                pixels.assign(input.pixels, input.pixels + size_t(input.width) * input.height * 4);
            int32_t workSize[2];
            if (const uint32_t* image = synthesis->getImageAfterDetection(workSize))
                workImage.assign(image, image + workSize[0] * workSize[1]);
        }
        FullDelegate::synthesisProcessChanged(code);
    }
    std::vector<uint8_t> inputPixel(int x, int y) const
    {
        const uint8_t* pixel = pixels.data() + (y * size.first + x) * 4;
        return {pixel[0], pixel[1], pixel[2], pixel[3]};
    }
    LocalSynthesis* synthesis = nullptr;
    std::pair<int, int> size;
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> workImage;
};

TEST_F(LocalSynthesisTest, ReentryMakesTheWorkImageAndTheEngineInputInTheDetectionsPacking)
{
    Recorder recorder;
    EngineInputDelegate delegate(recorder);
    auto synthesis = makeWithoutAlert(delegate);
    ASSERT_TRUE(synthesis);
    delegate.synthesis = synthesis.get();
    synthesis->initPickedImageWithData(makeBytes(16), 2, 2);

    // Points the part search refuses (the eyes coincide), so that the run
    // ends right after it starts.
    const float points[6] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.3f};
    synthesis->reEnterProcessFrom12(markedPhoto(), kPhotoSide, kPhotoSide, points);
    ASSERT_TRUE(recorder.waitFor("did cancel", 20s));
    waitForRunsToEnd(synthesis);

    EXPECT_EQ(recorder.texts(), (std::vector<std::string>{"progress 0", "did cancel"}));
    ASSERT_EQ(delegate.size, (std::pair<int, int>{kPhotoSide, kPhotoSide}));
    EXPECT_EQ(delegate.inputPixel(kMarkX, kMarkY), (std::vector<uint8_t>{10, 20, 30, 255}));
    EXPECT_EQ(delegate.inputPixel(0, 0), (std::vector<uint8_t>{90, 90, 90, 255}));
    // The work image: rows bottom first, red in the low byte, alpha 255 in
    // the high byte, as the detection packs it.
    ASSERT_EQ(delegate.workImage.size(), size_t(kPhotoSide * kPhotoSide));
    EXPECT_EQ(
        workPixel(delegate.workImage.data(), kMarkX, kPhotoSide - 1 - kMarkY), (std::vector<uint8_t>{10, 20, 30, 255}));
    EXPECT_EQ(delegate.workImage[kMarkY * kPhotoSide + kMarkX], 0xFF5A5A5Au);

    // The run freed its copy and the photo, and the engine input names neither.
    EXPECT_EQ(engine::engineInputImage.pixels, nullptr);
    EXPECT_EQ(synthesis->pickedImage().bytes, nullptr);
    EXPECT_EQ(synthesis->state(), -1);
    synthesis->cancelProcessAt2();
}

TEST_F(LocalSynthesisTest, ReentryRefusesAPhotoThatIsNotAWorkImage)
{
    Recorder recorder;
    FullDelegate delegate(recorder);
    auto synthesis = makeWithoutAlert(delegate);
    ASSERT_TRUE(synthesis);
    synthesis->cancelProcessAt2();

    const float points[6] = {0.6f, 0.5f, 0.4f, 0.5f, 0.5f, 0.3f};
    synthesis->reEnterProcessFrom10(makeBytes(16, 10), 2, 2, points, true);
    ASSERT_TRUE(recorder.waitFor("did cancel", 20s));
    waitForRunsToEnd(synthesis);

    EXPECT_EQ(recorder.texts(), (std::vector<std::string>{"progress 0", "did cancel"}));
    int32_t size[2];
    EXPECT_EQ(synthesis->getImageAfterDetection(size), nullptr);
    EXPECT_EQ(engine::engineInputImage.pixels, nullptr);
    EXPECT_EQ(synthesis->state(), -1);
}

TEST_F(LocalSynthesisTest, SynthesisRunWithoutAPhotoEndsAtOnce)
{
    Recorder recorder;
    FullDelegate delegate(recorder);
    auto synthesis = makeWithoutAlert(delegate);
    ASSERT_TRUE(synthesis);

    const float points[6] = {};
    synthesis->reEnterProcessFrom10(nullptr, 2, 2, points, true);
    ASSERT_TRUE(recorder.waitFor("did cancel", 20s));
    waitForRunsToEnd(synthesis);
    synthesis->reEnterProcessFrom12(makeBytes(4), 0, 1, points);
    waitForRunsToEnd(synthesis);

    EXPECT_EQ(recorder.texts(), (std::vector<std::string>{"progress 0", "did cancel", "progress 0", "did cancel"}));
}

TEST_F(LocalSynthesisTest, CancelledDetectionEndsThroughTheCancelMessage)
{
    Recorder recorder;
    // The cancel comes before the run's first test.
    struct CancellingDelegate : FullDelegate {
        using FullDelegate::FullDelegate;
        void synthesisProcessChanged(int32_t code) override
        {
            if (code == SynthesisProgress::Started)
                synthesis->cancel();
            FullDelegate::synthesisProcessChanged(code);
        }
        LocalSynthesis* synthesis = nullptr;
    } cancelling(recorder);
    auto synthesis = makeWithoutAlert(cancelling);
    ASSERT_TRUE(synthesis);
    cancelling.synthesis = synthesis.get();
    synthesis->startDetectWithData(makeBytes(16), 2, 2);
    ASSERT_TRUE(recorder.waitFor("did cancel", 20s));
    waitForRunsToEnd(synthesis);

    EXPECT_EQ(recorder.texts(), (std::vector<std::string>{"progress 0", "did cancel"}));
    EXPECT_FALSE(synthesis->isProcessCancelled());
    EXPECT_EQ(synthesis->state(), -1);
    EXPECT_EQ(synthesis->pickedImage().bytes, nullptr);
    EXPECT_EQ(engine::engineInputImage.pixels, nullptr);
    int32_t size[2];
    EXPECT_EQ(synthesis->getImageForDetection(size), nullptr) << "a cancelled detection frees its work image";
}

} // namespace
