/*
 * Plays a face package for a set time on a fixed-step clock and records the frames. The command
 * line goes through a table of options whose handlers fill a PlayOptions; playFace then sets up a
 * temporary home, an off-screen view and the face, in that order, and steps through the frames.
 * Each step applies the scripted taps, advances the animation, reports state changes and sounds,
 * draws, reads the picture back and hands it to the PNG files, the movie or both. The touch
 * record, event logs and plate texture are runtime globals, so two plays in one process must not
 * overlap.
 */
#include "tools/facedraw/facedraw_play.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "os/data/Bundle.h"
#include "os/data/atomic_file.h"
#include "os/gl/gles.h"
#include "os/media/MovieWriter.h"
#include "runtime/lib/face_items.h"
#include "runtime/lib/gl_backend.h"
#include "runtime/lib/image_formats.h"
#include "runtime/platform/animation_director.h"
#include "runtime/platform/event_logs.h"
#include "runtime/platform/face_player.h"
#include "runtime/platform/item_textures.h"
#include "tools/cli/options.h"
#include "tools/facedraw/facedraw.h"

namespace facedraw {

const char* const kPlayUsage = "usage: facedraw play PACKAGE (--frames DIR | --movie FILE.mov) [options]\n";

namespace {

constexpr const char* kPlayAbout = "Plays a face package through the animation director as the display shows it\n"
                                   "and writes the frames as PNG files, a movie, or both. Prints one line per change\n"
                                   "of the director's state and per sound event:\n"
                                   "  TIME s  STATE   or   TIME s  sound N   (and the sounds stopped)\n"
                                   "The bundle gives faceanim_horror.txt and the texture files.\n"
                                   "\n"
                                   "Options:\n";

constexpr const char* kPlayExample = "\n"
                                     "Example:\n"
                                     "  facedraw play face.data --seconds 12 --tap 6 --movie face.mov\n";

// The GL view, the face viewport, the movie and its pixel buffer all take this size. They have to
// agree, because copyToPixelBuffer copies byte for byte without scaling.
constexpr int kViewWidth = 320;
constexpr int kViewHeight = 480;
// How long a tap's finger stays on the face.
constexpr float kTapLength = 0.1f;
// Absolute time of the play's start, for the touch record.
constexpr double kStartTime = 1000.0;

// Cuts the text at each comma and appends the times in the order given: "1,3.5" yields 1, then
// 3.5. A negative or unreadable time refuses the whole text, though times read before it stay in
// `taps`. Empty text is refused too.
bool parseTaps(std::string_view text, std::vector<float>& taps)
{
    while (!text.empty()) {
        const size_t comma = text.find(',');
        double t = 0;
        if (!cli::parseNumber(text.substr(0, comma), t) || t < 0)
            return false;
        taps.push_back(float(t));
        // Without a comma this was the last piece, so the text becomes empty and the loop ends;
        // npos + 1 would wrap to 0 and read the same piece again.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return !taps.empty();
}

// A fresh sandbox for the face player's files while the play runs.
class TemporaryPlayHome {
public:
    bool make()
    {
        // mkdtemp replaces the six X's in place, so the name must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/facedraw-play-XXXXXX";
        if (!mkdtemp(name))
            return false;
        // Recorded before the remaining steps, so the destructor removes the folder and restores
        // the variable even when Documents cannot be made.
        m_path = name;
        // Copied into a string before setenv runs, since the pointer from getenv may not survive a
        // change to the variable.
        if (const char* previous = std::getenv("VESPERINE_HOME"))
            m_previous = previous;
        ::setenv("VESPERINE_HOME", name, 1);
        std::error_code error;
        // The return value is true only when a folder was really created, which in a brand-new
        // home means success.
        return std::filesystem::create_directories(m_path / "Documents", error);
    }
    const std::filesystem::path& path() const { return m_path; }
    ~TemporaryPlayHome()
    {
        // An empty path means mkdtemp failed or make() was not called; the environment was not
        // touched then and must not be restored.
        if (m_path.empty())
            return;
        // A variable that was unset before is unset again rather than left as an empty string.
        if (m_previous)
            ::setenv("VESPERINE_HOME", m_previous->c_str(), 1);
        else
            ::unsetenv("VESPERINE_HOME");
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }

private:
    std::filesystem::path m_path;
    std::optional<std::string> m_previous;
};

// The face on screen with its plate, released when the play ends.
struct PlayedFace {
    bool created = false;
    // Deletes a GL texture, so it has to run while the view's context still exists. The plate
    // texture is deleted whether or not the face was created, because openFace can fail between
    // the two.
    ~PlayedFace()
    {
        runtime::deleteTextureIn(&runtime::overlayTexture);
        if (created)
            runtime::releaseFace();
        runtime::runtimeRenderContext = nullptr;
    }
};

// The scripted finger: each tap touches the face at its time and lifts as a
// tap kTapLength later.
class TapScript {
public:
    explicit TapScript(std::vector<float> taps)
        : m_taps(std::move(taps))
    {
    }

    // Call once per frame with rising times. The lift is checked before the landing, so a tap
    // stays down for at least one frame, and a tap that falls due while another is down waits
    // until that one has lifted. At 30 fps a tap at 1 s lands on the frame at 1.0 s and lifts
    // three frames later, at 1.1 s.
    void apply(float time)
    {
        runtime::FaceTouchState& touch = runtime::faceTouchState;
        if (touch.touching && time >= m_liftTime) {
            touch.touching = 0;
            // The start time stays as it was, so the record now spans the length of the touch:
            // 1001.0 to 1001.1 for a tap at 1 s stepped at 30 fps.
            touch.time = kStartTime + time;
            runtime::touchEnded = 1;
        }
        // Taps are taken strictly in list order. With "5,2" the second one waits for the first and
        // lands only after 5 s.
        if (m_next < m_taps.size() && time >= m_taps[m_next] && !touch.touching) {
            touch = {};
            touch.touching = 1;
            // Touches the middle of the face, with start and current position equal so that the
            // finger has not moved.
            touch.startX = touch.x = 0.5f;
            touch.startY = touch.y = 0.5f;
            touch.startTime = touch.time = kStartTime + time;
            m_liftTime = time + kTapLength;
            ++m_next;
        }
    }

private:
    std::vector<float> m_taps;
    size_t m_next = 0;
    float m_liftTime = 0;
};

// Indexed by the director's state, 0 to 5; reportFrame checks that range and prints "?" outside
// it, so a new state needs both a name here and a wider check there.
const char* const kStateNames[] = {"idle", "changing in", "changed", "switching", "changing back", "items shown"};

// Call after the frame's animation update, with the state of the frame before. Stops are printed
// ahead of the sounds of the same frame.
void reportFrame(std::FILE* out, float time, int32_t state, int32_t previousState)
{
    if (state != previousState)
        std::fprintf(out, "%7.3f s  %s\n", time, state >= 0 && state <= 5 ? kStateNames[state] : "?");
    runtime::forEachMarker(
        runtime::markerEventLog, [&] { std::fprintf(out, "%7.3f s  stop every sound\n", time); },
        [&](int32_t sound) { std::fprintf(out, "%7.3f s  stop sound %d\n", time, sound); });
    runtime::forEachChange(
        runtime::changeEventLog, [&](int32_t sound) { std::fprintf(out, "%7.3f s  sound %d\n", time, sound); });
}

// One frame as the display draws it: the face, then the plate over it.
void drawFrame()
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    runtime::setFaceViewport(0, kViewWidth, kViewHeight);
    runtime::setPhotoEyesEnabled(1);
    runtime::drawFace();
    // Set again so that the plate gets the same viewport as the face, whatever drawFace left
    // behind.
    runtime::setFaceViewport(0, kViewWidth, kViewHeight);
    runtime::drawStateOverlay();
}

bool writeFramePng(const os::GLSurface& frame, const std::filesystem::path& path, std::string& error)
{
    // framePng has already filled `error` when it returns nothing, so the reason passes through
    // unchanged.
    const std::vector<uint8_t> png = framePng(frame, error);
    if (png.empty())
        return false;
    os::Error writeError;
    if (!os::writeFileAtomically(
            path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), &writeError)) {
        error = "cannot write " + path.string() + ": " + writeError.localizedDescription();
        return false;
    }
    return true;
}

// The RGBA frame, top row first, as the movie's BGRA buffer.
void copyToPixelBuffer(const os::GLSurface& frame, os::PixelBuffer& buffer)
{
    uint8_t* out = buffer.baseAddress();
    const uint8_t* in = frame.pixels.data();
    // Swaps red and blue and forces the alpha: 10, 20, 30, 40 becomes 30, 20, 10, 255. Both sides
    // are treated as tightly packed rows, and the buffer must hold at least as many bytes as the
    // frame.
    for (size_t k = 0; k < frame.pixels.size(); k += 4) {
        out[k] = in[k + 2];
        out[k + 1] = in[k + 1];
        out[k + 2] = in[k];
        out[k + 3] = 255;
    }
}

// Creates the face and its plate as the display's loading does.
bool openFace(const os::Bytes& package, const std::string& name, const std::filesystem::path& home, PlayedFace& played,
    std::string& error)
{
    const os::Bundle bundle = os::Bundle::main();
    // Checked before the face is created, so a bundle without the text is reported by name instead
    // of as a runtime error number.
    if (!bundle.pathForResource("faceanim_horror", "txt")) {
        error = "the bundle " + bundle.root().string() + " has no faceanim_horror.txt";
        return false;
    }
    if (runtime::createHorrorFace(bundle.root().c_str(), package.data(), package.size(), name) !=
        runtime::FACE_PLAYER_OK) {
        error = "cannot create the face (runtime error " + std::to_string(runtime::runtimeErrorCode) + ")";
        return false;
    }
    // Set right after creation succeeds, so a failure in any later step still releases the face
    // through PlayedFace.
    played.created = true;
    // The plate step is handed its own writable block from the runtime's allocator, because the
    // package bytes here are const.
    auto* copy = static_cast<uint8_t*>(runtime::zuMalloc(package.size()));
    if (!copy) {
        error = "out of memory";
        return false;
    }
    std::memcpy(copy, package.data(), package.size());
    std::vector<uint8_t> plate(runtime::kPlayerTextureBytes);
    // The cache path lies in the temporary home and so disappears with it; each play prepares its
    // plate afresh.
    const std::string cache = (home / "Documents" / (name + "_nv120917bg2.data")).string();
    if (runtime::prepareBackgroundPlate(copy, package.size(), plate.data(), runtime::kPlayerTextureSide, cache.c_str(),
            1) != runtime::FACE_PLAYER_OK) {
        error = "the face texture is not " + std::to_string(runtime::kPlayerTextureSide) + " pixels square";
        return false;
    }
    runtime::resetEyeItems();
    runtime::uploadTextureInto(&runtime::renderContext, &runtime::overlayTexture, runtime::kPlayerTextureSide,
        runtime::kPlayerTextureSide, runtime::kImageFormatRgba, plate.data());
    runtime::resetFaceItems();
    // No face parts: the face's own eyes.
    runtime::eyeItemSlotCount = 0;
    return true;
}

} // namespace

namespace {

// The options, each applied to `options`.
std::vector<cli::Option> playOptionTable(PlayOptions& options)
{
    // Returns false so that a handler can set the message and fail in one return statement.
    const auto refuse = [](std::string& error, std::string message) {
        error = std::move(message);
        return false;
    };
    return {
        {"--frames", "DIR", "folder to write frame_00000.png, frame_00001.png, ... into",
            [&options](std::string_view value, std::string&) {
                options.frames = value;
                return true;
            }},
        {"--movie", "FILE.mov", "QuickTime movie to write (H.264)",
            [&options](std::string_view value, std::string&) {
                options.movie = value;
                return true;
            }},
        {"--seconds", "S", "length of the play (default 10)",
            [&options, refuse](std::string_view value, std::string& error) {
                double number = 0;
                if (!cli::parseNumber(value, number) || number <= 0 || number > 3600)
                    return refuse(error, "seconds is a length from 0 to 3600, not \"" + std::string(value) + "\"");
                options.seconds = float(number);
                return true;
            }},
        {"--fps", "N", "frames per second (default 30)",
            [&options, refuse](std::string_view value, std::string& error) {
                double number = 0;
                if (!cli::parseNumber(value, number) || number < 1 || number > 120 || number != std::floor(number))
                    return refuse(error, "fps is a whole number from 1 to 120, not \"" + std::string(value) + "\"");
                options.fps = int(number);
                return true;
            }},
        {"--seed", "N", "seed counter of the animation's random numbers (default: the time)",
            [&options, refuse](std::string_view value, std::string& error) {
                double number = 0;
                // A double holds each 32-bit integer exactly, so the range and whole-number tests
                // make the cast below lossless.
                if (!cli::parseNumber(value, number) || number < INT32_MIN || number > INT32_MAX ||
                    number != std::floor(number))
                    return refuse(error, "seed is a whole number, not \"" + std::string(value) + "\"");
                options.seed = int32_t(number);
                return true;
            }},
        {"--tap", "T[,T...]", "times in seconds at which a finger taps the face",
            [&options, refuse](std::string_view value, std::string& error) {
                return parseTaps(value, options.taps) ||
                    refuse(error, "taps are times in seconds separated by commas, not \"" + std::string(value) + "\"");
            }},
        {"--verbose", "", "the face runtime's own lines on standard error",
            [&options](std::string_view, std::string&) {
                options.verbose = true;
                return true;
            }},
    };
}

} // namespace

std::string playHelpText()
{
    // The table needs something to bind its handlers to, but only its texts are read here and no
    // handler runs.
    PlayOptions ignored;
    const std::vector<cli::Option> options = playOptionTable(ignored);
    return std::string(kPlayUsage) + "\n" + kPlayAbout + cli::optionHelp(options) + kPlayExample;
}

bool parsePlayArguments(int argc, const char* const* argv, PlayOptions& options, std::string& error)
{
    const std::vector<cli::Option> table = playOptionTable(options);
    std::vector<std::string> positional;
    // Scanning starts at index 2, past the program name and "play". Help returns before the
    // package and output checks, so it works alone.
    switch (cli::parseCommandLine(argc, argv, 2, table, positional, error)) {
    case cli::ParseResult::help:
        options.help = true;
        return true;
    case cli::ParseResult::error:
        return false;
    case cli::ParseResult::ok:
        break;
    }
    if (positional.size() > 1) {
        error = "more than one package given";
        return false;
    }
    if (positional.empty()) {
        error = "no package given";
        return false;
    }
    options.package = positional.front();
    if (options.frames.empty() && options.movie.empty()) {
        error = "nothing to write: give --frames DIR or --movie FILE.mov";
        return false;
    }
    return true;
}

bool playFace(const PlayOptions& options, std::string& error)
{
    os::Error readError;
    const std::optional<os::Bytes> package = os::readFile(options.package, &readError);
    if (!package || package->empty()) {
        error = "cannot read the package " + options.package +
            (package ? std::string(": it is empty") : ": " + readError.localizedDescription());
        return false;
    }
    if (!options.frames.empty()) {
        std::error_code made;
        // An existing folder is fine: create_directories then returns false without an error,
        // which is why the error code is tested and not the result.
        std::filesystem::create_directories(options.frames, made);
        if (made) {
            error = "cannot make the folder " + options.frames + ": " + made.message();
            return false;
        }
    }
    TemporaryPlayHome home;
    if (!home.make()) {
        error = "cannot make a temporary home for the face player";
        return false;
    }
    OffscreenFrame view;
    if (!view.open(kViewWidth, kViewHeight, error))
        return false;

    runtime::initFaceLibrary();
    // Set before the face is created and before the first animation step, so that the same seed
    // covers the whole play.
    if (options.seed)
        runtime::randomSeedCounter = *options.seed;
    // Declared after the home and the view so that it is destroyed before them: the face goes
    // while the GL context is alive, then the view, and the folder last. Keep this order.
    PlayedFace played;
    const std::string name = std::filesystem::path(options.package).stem().string();
    if (!openFace(*package, name, home.path(), played, error))
        return false;

    std::unique_ptr<os::MovieWriter> movie;
    if (!options.movie.empty()) {
        os::Error movieError;
        // Opened only once the face exists, so a package that cannot be played leaves no movie
        // behind.
        movie = os::MovieWriter::create(options.movie, {kViewWidth, kViewHeight}, {}, &movieError);
        if (!movie || !movie->startWriting()) {
            error = "cannot write the movie " + options.movie + ": " +
                (movie ? movie->error().localizedDescription() : movieError.localizedDescription());
            return false;
        }
    }
    os::PixelBuffer buffer(kViewWidth, kViewHeight);
    TapScript taps(options.taps);
    // This global outlives a play; clearing it keeps an earlier touch from leaking into this one.
    runtime::faceTouchState = {};
    // Rounded to whole frames, with at least one: 3 s at 10 fps gives 30, while 0.01 s at 30 fps
    // rounds to 0 and is raised to 1.
    const int frames = std::max(1, int(std::lround(double(options.seconds) * options.fps)));
    // No state has this value, so the first frame prints its state too.
    int32_t previousState = -1;
    for (int k = 0; k < frames; ++k) {
        // The clock starts one step in, so frame 0 at 10 fps shows 0.1 s. Dividing the frame
        // number afresh keeps rounding errors from adding up over a long play.
        const float time = float(double(k + 1) / options.fps);
        taps.apply(time);
        runtime::updateFaceAnimation(time, 1.0f / float(options.fps), &runtime::faceTouchState, nullptr);
        reportFrame(options.lines ? options.lines : stdout, time, runtime::animationDirector.state, previousState);
        previousState = runtime::animationDirector.state;
        drawFrame();
        if (!view.context->presentRenderbuffer(GL_RENDERBUFFER_OES)) {
            error = "the frame could not be read back";
            return false;
        }
        // Valid as this frame's picture only after presentRenderbuffer has read it back.
        const os::GLSurface& frame = view.layer->surface();
        char file[32];
        // Five digits are a minimum: the longest play, 3600 s at 120 fps, reaches
        // frame_431999.png, which still fits the array.
        std::snprintf(file, sizeof file, "frame_%05d.png", k);
        if (!options.frames.empty() && !writeFramePng(frame, std::filesystem::path(options.frames) / file, error))
            return false;
        if (movie) {
            copyToPixelBuffer(frame, buffer);
            // Movie time starts at 0 in thousandths of a second. At 30 fps the frames fall on 0,
            // 33, 66 and 100; the truncation does not add up because each time is worked out from
            // k.
            if (!movie->appendPixelBuffer(buffer, int64_t(k) * 1000 / options.fps)) {
                error = "cannot write the movie: " + movie->error().localizedDescription();
                return false;
            }
        }
    }
    // Reached only when all frames were appended; the earlier failure returns leave the movie
    // unfinished, and PNG files already written stay.
    if (movie && !movie->finishWriting()) {
        error = "cannot finish the movie: " + movie->error().localizedDescription();
        return false;
    }
    return true;
}

} // namespace facedraw
