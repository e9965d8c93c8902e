/*
 * Carries a photo from its file to a finished face package. loadPhoto decodes it,
 * makeDetectionInput samples it into the engine's square, and detect and synthesize start a
 * LocalSynthesis run on that square. Each run follows the same order: reset the RunReporter,
 * start, then waitForEnd on the calling thread until the completion has stored its result and the
 * controller is released. The reporter's mutex guards what the completions and the waiting thread
 * share. WorkToPhoto links photo pixels with the engine's normalised, upside-down and possibly
 * turned coordinates, and workPointsOf uses it to choose the rotation for hand-placed points.
 */
#include "tools/facegen/facegen.h"

#include "os/core/Date.h"
#include "os/core/RunLoop.h"
#include "os/core/Thread.h"
#include "os/data/atomic_file.h"
#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"
#include "os/graphics/image_codec.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

namespace facegen {

namespace fs = std::filesystem;

namespace {

// The application's face parameters (set once after it creates the controller).
constexpr bool kDrillEyes = true;
constexpr int32_t kExpandLevel = 24;
constexpr int32_t kBokashiLevel = 96;
constexpr int32_t kModelSize = 512;
constexpr int32_t kTextureSize = 512;
constexpr float kFaceY = 10.0f;
constexpr float kFaceScale = 10.0f;
constexpr float kContourImageFact = 1.0f;

// How long one pass of the waiting run loop may sleep before it looks again
// whether the run thread has let go of the controller.
constexpr double kWaitPassSeconds = 0.005;

std::string formatPoints(const char* label, std::span<const float> values)
{
    std::string line = label;
    char number[32];
    for (float value : values) {
        std::snprintf(number, sizeof number, " %.4f", value);
        line += number;
    }
    return line;
}

} // namespace

namespace {

// An upright JPEG or a PNG decoded straight into the photo's bytes (reduced
// to minimumShortSide when large). False, with the photo untouched, for any
// other file, a JPEG turned by its Exif data or one that does not decode so;
// the caller then decodes it through os::Image.
bool loadDirectly(const std::string& path, Photo& photo, int32_t minimumShortSide)
{
    // No error is reported from here: loadPhoto tries the file again through os::Image, and that
    // attempt supplies the message.
    const std::optional<os::Bytes> bytes = os::readFile(path);
    if (!bytes)
        return false;
    os::RgbaDecodeResult decoded;
    switch (os::imageFileType(bytes->data(), bytes->size())) {
    case os::ImageFileType::Jpeg:
        decoded = os::decodeJpegRgba(bytes->data(), bytes->size(), minimumShortSide);
        break;
    case os::ImageFileType::Png:
        decoded = os::decodePngRgba(bytes->data(), bytes->size(), minimumShortSide);
        break;
    case os::ImageFileType::Unknown:
        return false;
    }
    // Orientation 1 is the upright one. The check comes before the first write to photo, which is
    // what keeps it untouched for the fallback.
    if (decoded.rgba.empty() || decoded.exifOrientation != 1)
        return false;
    photo.rgba = std::move(decoded.rgba);
    photo.width = decoded.width;
    photo.height = decoded.height;
    // The file's size is kept only for a reduced decode; the zeros tell toFilePixels and
    // fromFilePixels that no conversion is needed.
    const bool reduced = decoded.scale < 1.0;
    photo.fileWidth = reduced ? decoded.fileWidth : 0;
    photo.fileHeight = reduced ? decoded.fileHeight : 0;
    return true;
}

} // namespace

// Tries the direct decode first and falls back to os::Image, which also handles turned pictures.
// The error text is set only when the fallback fails as well.
bool loadPhoto(const std::string& path, Photo& photo, std::string& error, int32_t minimumShortSide)
{
    if (loadDirectly(path, photo, minimumShortSide))
        return true;
    os::Error decodeError;
    const auto image = os::Image::fromFile(path, minimumShortSide, &decodeError);
    if (!image) {
        error = decodeError.localizedDescription(); // it names the file
        return false;
    }
    const os::Size size = image->size();
    // Size times scale gives the decoded pixels: a 4000 x 3000 file at scale 0.25 becomes 1000 x
    // 750. Rounding keeps a product such as 749.9999 from losing a row.
    const int width = static_cast<int>(std::lround(size.width * image->scale()));
    const int height = static_cast<int>(std::lround(size.height * image->scale()));
    photo.width = width;
    photo.height = height;
    // A reduced decode has a scale below 1 and keeps the file's size.
    const bool reduced = image->scale() < 1.0;
    photo.fileWidth = reduced ? static_cast<int32_t>(std::lround(size.width)) : 0;
    photo.fileHeight = reduced ? static_cast<int32_t>(std::lround(size.height)) : 0;
    if (image->orientation() == os::ImageOrientation::Up) {
        // Upright already: the bitmap's premultiplied B, G, R, A words in
        // R, G, B, A order, without drawing.
        photo.rgba.resize(static_cast<size_t>(width) * height * 4);
        cairo_surface_t* surface = image->surface();
        // Cairo requires a flush before a surface's memory is read directly, so that pending
        // drawing has reached it.
        cairo_surface_flush(surface);
        const uint8_t* data = cairo_image_surface_get_data(surface);
        // Cairo may pad its rows, so source rows are found by the stride while the photo's rows
        // are packed at width x 4 bytes.
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y) {
            const uint8_t* from = data + static_cast<size_t>(y) * stride;
            uint8_t* to = photo.rgba.data() + static_cast<size_t>(y) * width * 4;
            for (int x = 0; x < width; ++x, from += 4, to += 4) {
                uint32_t argb;
                // Reading the pixel as one native 32-bit word makes the shifts independent of the
                // machine's byte order: 0xFF102030 gives R 0x10, G 0x20, B 0x30 and A 0xFF.
                std::memcpy(&argb, from, 4);
                to[0] = static_cast<uint8_t>(argb >> 16);
                to[1] = static_cast<uint8_t>(argb >> 8);
                to[2] = static_cast<uint8_t>(argb);
                to[3] = static_cast<uint8_t>(argb >> 24);
            }
        }
        return true;
    }
    os::Error contextError;
    // Turned pictures are drawn instead of copied, so that the drawing applies the orientation.
    auto context = os::BitmapContext::create(width, height, os::PixelFormat::RGBA, os::Origin::TopLeft, &contextError);
    if (!context) {
        error = path + ": " + contextError.localizedDescription();
        return false;
    }
    context->drawImageUpright(*image, {0, 0, static_cast<double>(width), static_cast<double>(height)});
    // Copies one contiguous run of width x height x 4 bytes, which relies on the context's rows
    // having no padding.
    photo.rgba.assign(context->data(), context->data() + static_cast<size_t>(width) * height * 4);
    return true;
}

// Each axis has its own ratio, because rounding the reduced size can make the two differ slightly.
// With a 4000-pixel-wide file decoded to 1000, x = 100 becomes 400.
PhotoPoint toFilePixels(const Photo& photo, PhotoPoint p)
{
    if (photo.fileWidth <= 0 || photo.fileHeight <= 0)
        return p;
    return {p.x * static_cast<float>(photo.fileWidth) / static_cast<float>(photo.width),
        p.y * static_cast<float>(photo.fileHeight) / static_cast<float>(photo.height)};
}

// Divides by the ratios toFilePixels multiplies by, so x = 400 in that 4000-pixel file returns to
// 100.
PhotoPoint fromFilePixels(const Photo& photo, PhotoPoint p)
{
    if (photo.fileWidth <= 0 || photo.fileHeight <= 0)
        return p;
    return {p.x * static_cast<float>(photo.width) / static_cast<float>(photo.fileWidth),
        p.y * static_cast<float>(photo.height) / static_cast<float>(photo.fileHeight)};
}

// For a 1024 x 768 photo the scale is 1.5: column 0 reads x = 512 - 384 = 128, column 511 reads x
// = 894, and row 511 reads y = 766. WorkToPhoto's constructor repeats this scale and offset, so
// the two must change together.
engine::RgbaPhoto makeDetectionInput(const Photo& photo)
{
    engine::RgbaPhoto input(kInputSide, kInputSide);
    const int32_t w = photo.width;
    const int32_t h = photo.height;
    const float scale = static_cast<float>(h) / static_cast<float>(kInputSide);
    const float halfWidth = static_cast<float>(w) / 2.0f;
    const float halfHeight = static_cast<float>(h) / 2.0f;
    // The source columns are the same for every row, so they are worked out once.
    int32_t columns[kInputSide];
    for (int32_t j = 0; j < kInputSide; ++j) {
        const int32_t x = static_cast<int32_t>(halfWidth + (scale * static_cast<float>(j) - halfHeight));
        // In a photo narrower than it is high the band starts outside it: at 300 x 512, column 0
        // gives -106 and is clamped to 0, and column 511 gives 405 and is clamped to 299.
        columns[j] = std::clamp(x, 0, w - 1);
    }
    for (int32_t i = 0; i < kInputSide; ++i) {
        const int32_t y = std::clamp(static_cast<int32_t>(scale * static_cast<float>(i)), 0, h - 1);
        const uint8_t* row = photo.rgba.data() + static_cast<size_t>(y) * w * 4;
        uint8_t* target = input.data() + static_cast<size_t>(i) * kInputSide * 4;
        for (int32_t j = 0; j < kInputSide; ++j)
            std::memcpy(target + j * 4, row + static_cast<size_t>(columns[j]) * 4, 4);
    }
    return input;
}

// In a photo 1000 pixels high, eyes 90 apart are under the limit of 180, so the side becomes 90 /
// 0.18 = 500, and 90 is then 0.18 of the new height.
Photo framedPhoto(const Photo& photo, PhotoPoint points[3])
{
    const float gap = std::hypot(points[0].x - points[1].x, points[0].y - points[1].y);
    const auto height = static_cast<float>(photo.height);
    // Written as a negation so that a NaN distance also returns the photo unchanged, as do two
    // eyes on the same spot, which have no usable distance to scale by.
    if (!(gap > 0.0f) || gap >= kFramedEyeGap * height)
        return photo;
    const int32_t side = std::max(1, static_cast<int32_t>(std::lround(gap / kFramedEyeGap)));
    const float middleX = (points[0].x + points[1].x + points[2].x) / 3.0f;
    const float middleY = (points[0].y + points[1].y + points[2].y) / 3.0f;
    // The corner may be negative or the square may run past the far edge; the clamps in the loops
    // below then repeat the border pixels.
    const auto left = static_cast<int32_t>(std::lround(middleX - static_cast<float>(side) / 2.0f));
    const auto top = static_cast<int32_t>(std::lround(middleY - static_cast<float>(side) / 2.0f));
    Photo framed;
    framed.width = framed.height = side;
    framed.rgba.resize(static_cast<size_t>(side) * static_cast<size_t>(side) * 4);
    for (int32_t y = 0; y < side; ++y) {
        const int32_t from = std::clamp(top + y, 0, photo.height - 1);
        for (int32_t x = 0; x < side; ++x) {
            const int32_t column = std::clamp(left + x, 0, photo.width - 1);
            std::memcpy(framed.rgba.data() + (static_cast<size_t>(y) * side + x) * 4,
                photo.rgba.data() + (static_cast<size_t>(from) * photo.width + column) * 4, 4);
        }
    }
    // The points move by the same rounded corner as the pixels, so each stays on the picture
    // detail it marked.
    for (int32_t k = 0; k < 3; ++k)
        points[k] = {points[k].x - static_cast<float>(left), points[k].y - static_cast<float>(top)};
    return framed;
}

// The scale and left offset mirror makeDetectionInput: 1024 x 768 gives 1.5 and 128. The offset is
// negative for a photo narrower than it is high, for example -106 at 300 x 512.
WorkToPhoto::WorkToPhoto(int32_t photoWidth, int32_t photoHeight, int32_t angle)
    : m_scale(static_cast<float>(photoHeight) / static_cast<float>(kInputSide))
    , m_left(static_cast<float>(photoWidth) / 2.0f - static_cast<float>(photoHeight) / 2.0f)
    , m_angle(angle)
{
}

// Undoes the sampling without its clamping, so a point in the repeated edge columns maps to a
// place outside the photo.
PhotoPoint WorkToPhoto::fromInput(float x, float y) const
{
    return {m_scale * x + m_left, m_scale * y};
}

PhotoPoint WorkToPhoto::point(float u, float v) const
{
    constexpr float last = static_cast<float>(kInputSide - 1);
    // The work image is the turned input upside down, pixel for pixel.
    const float x = u * static_cast<float>(kInputSide);
    // The flip works on pixel indices, so it uses 511 and not 512: v = 0 is row 511, and v =
    // 511/512 is row 0.
    const float y = last - v * static_cast<float>(kInputSide);
    // Each case gives the input pixel that the turn moved to (x, y). At angle 1, the turned corner
    // (0, 0) comes from (0, 511), the input's bottom left.
    switch (m_angle) {
    case 1: // turned pixel (x, y) is input pixel (y, last - x)
        return fromInput(y, last - x);
    case 3: // (last - y, x)
        return fromInput(last - y, x);
    case 2: // (last - x, last - y)
        return fromInput(last - x, last - y);
    default:
        return fromInput(x, y);
    }
}

void WorkToPhoto::rect(const float work[4], float out[4]) const
{
    // The rectangle's first and last work pixels, mapped and put in order.
    constexpr float pixel = 1.0f / static_cast<float>(kInputSide);
    const PhotoPoint a = point(work[0], work[1]);
    // Stepping back one pixel gives the last pixel inside the rectangle, not the one after it.
    const PhotoPoint b = point(work[0] + work[2] - pixel, work[1] + work[3] - pixel);
    // The flip and the turns can exchange the corners, so the smaller coordinate is picked on each
    // axis.
    out[0] = std::min(a.x, b.x);
    out[1] = std::min(a.y, b.y);
    // The distance runs between the first and last pixel, so one input pixel is added back. At
    // scale 1.5, a width of 100 input pixels spans 99 x 1.5 = 148.5, plus 1.5 makes 150.
    out[2] = std::fabs(a.x - b.x) + m_scale;
    out[3] = std::fabs(a.y - b.y) + m_scale;
}

// Applies point()'s steps in the opposite order: the resampling is undone first, then the turn is
// applied, then the flip. A change to a case in one method needs its counterpart in the other.
void WorkToPhoto::work(PhotoPoint p, float& u, float& v) const
{
    constexpr float last = static_cast<float>(kInputSide - 1);
    const float ix = (p.x - m_left) / m_scale;
    const float iy = p.y / m_scale;
    float x = ix, y = iy;
    switch (m_angle) {
    case 1:
        x = last - iy;
        y = ix;
        break;
    case 3:
        x = iy;
        y = last - ix;
        break;
    case 2:
        x = last - ix;
        y = last - iy;
        break;
    default:
        break;
    }
    u = x / static_cast<float>(kInputSide);
    v = (last - y) / static_cast<float>(kInputSide);
}

// Checks the points first, then tries the four rotations and keeps the best. The angle and work
// points belong together and must both be passed to synthesize.
bool workPointsOf(const Photo& photo, const PhotoPoint points[3], int32_t& angle, float work[6], std::string& error)
{
    const WorkToPhoto unturned(photo.width, photo.height, 0);
    for (int32_t k = 0; k < 3; ++k) {
        const PhotoPoint p = points[k];
        float u = 0, v = 0;
        unturned.work(p, u, v);
        char where[64];
        std::snprintf(where, sizeof where, "the point %.1f %.1f", p.x, p.y);
        // The negated form also rejects NaN coordinates, for which every comparison is false.
        if (!(p.x >= 0 && p.y >= 0 && p.x < static_cast<float>(photo.width) &&
                p.y < static_cast<float>(photo.height))) {
            error = std::string(where) + " lies outside the photo (" + std::to_string(photo.width) + " x " +
                std::to_string(photo.height) + ")";
            return false;
        }
        // Only u is tested, since the photo's whole height fits the square. In a 1024 x 768 photo,
        // x = 100 gives (100 - 128) / 1.5, which is negative, so the point is refused.
        if (!(u >= 0 && u < 1)) {
            error = std::string(where) + " lies outside the centred square of the photo that the engine sees";
            return false;
        }
    }
    // The rotation in which the mouth lies farthest below the eyes' middle
    // (work images are upside down: v grows upward).
    float best = 0;
    angle = -1;
    // The strict comparison lets the earlier turn win a tie, so the unturned photo is preferred
    // and the half turn comes last.
    for (int32_t turn : {0, 1, 3, 2}) {
        const WorkToPhoto map(photo.width, photo.height, turn);
        float w[6];
        for (int32_t k = 0; k < 3; ++k)
            map.work(points[k], w[2 * k], w[2 * k + 1]);
        // Eyes at v = 0.6 with the mouth at 0.4 give 0.2 here. The half turn gives -0.2, which can
        // never beat the starting value of 0.
        const float below = (w[1] + w[3]) / 2 - w[5];
        if (below > best) {
            best = below;
            angle = turn;
            std::copy(w, w + 6, work);
        }
    }
    // Also reached when the mouth coincides with the eyes' middle, because no rotation then puts
    // it below.
    if (angle < 0) {
        error = "the mouth lies between the eyes in every rotation";
        return false;
    }
    // The caller may give the eyes in either order; whole points are swapped, x together with y,
    // so that eye 0 ends with the larger x.
    if (work[0] < work[2]) {
        std::swap(work[0], work[2]);
        std::swap(work[1], work[3]);
    }
    return true;
}

RunReporter::RunReporter(FILE* out)
    : m_out(out)
{
}

// Printing and storing under one lock keeps the printed lines in the same order as the events. The
// lock is released before the main thread is woken, so that thread need not wait for it.
void RunReporter::add(std::string line, bool ends)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_out) {
            std::fprintf(m_out, "%s\n", line.c_str());
            std::fflush(m_out);
        }
        m_events.push_back(std::move(line));
        // Once set, the flag stays set until reset(), so a later progress line cannot undo the end
        // of a run.
        m_ended = m_ended || ends;
    }
    // Wakes the waiting run loop.
    if (ends)
        os::performOnMainThread([] {}, false);
}

void RunReporter::synthesisProcessChanged(int32_t code)
{
    add("progress " + std::to_string(code), false);
}

DetectionCompletion RunReporter::detected()
{
    // The callback holds a plain pointer to this reporter, which must therefore outlive the run.
    return [this](DetectionResult result) {
        // An outcome that is neither a found face nor the lack of one keeps this text.
        std::string line = "cancelled";
        if (result.outcome == DetectionResult::Outcome::FaceFound) {
            const engine::EyeMouthPoints& p = result.points;
            const float points[6] = {p.eye0.x, p.eye0.y, p.eye1.x, p.eye1.y, p.mouth.x, p.mouth.y};
            line = formatPoints("detected", points);
        } else if (result.outcome == DetectionResult::Outcome::NoFace) {
            line = "no face";
        }
        {
            // The result is stored before add() marks the end, so a waiter that sees the end also
            // finds the answer. The inner scope matters: add() locks the same mutex, which is not
            // recursive.
            std::lock_guard lock(m_mutex);
            m_detection = std::move(result);
        }
        add(std::move(line), true);
    };
}

SynthesisCompletion RunReporter::synthesized()
{
    return [this](std::optional<FacePackage> package) {
        // With no package the path stays empty, which is how synthesize recognises a run without a
        // result.
        if (!package) {
            add("cancelled", true);
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_facePath = package->path;
        }
        add("success " + package->path, true);
    };
}

void RunReporter::synthesisProcessDidStart(LocalSynthesis&)
{
    add("did start", false);
}

void RunReporter::synthesisUIDidStart(LocalSynthesis&)
{
    add("ui did start", false);
}

void RunReporter::synthesisUIDidEnd(LocalSynthesis&)
{
    add("ui did end", false);
}

// The caller must hold the only other reference to the controller. With a second shared_ptr to it
// elsewhere, the count would not come down to 1 and the wait would not end.
void RunReporter::waitForEnd(const std::shared_ptr<LocalSynthesis>& synthesis)
{
    const auto loop = os::RunLoop::current();
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_ended && synthesis.use_count() == 1)
                break;
        }
        // Dropping the last outside reference sends no wake-up of its own, so each pass is limited
        // to 5 ms before the count is read again.
        loop->runMode(os::RunLoop::DefaultMode, os::Date::now().addingSeconds(kWaitPassSeconds), true);
    }
    // What the run posted to this thread before it ended (an alert, a last
    // report) is delivered before the caller looks at it; a bounded number of
    // passes, so that a source that keeps firing cannot hold the wait.
    for (int pass = 0; pass < 100; ++pass) {
        // A deadline of now makes a pass handle what is already queued without sleeping; the first
        // pass that handles nothing ends the loop.
        if (loop->runMode(os::RunLoop::DefaultMode, os::Date::now(), true) != os::RunLoop::RunResult::HandledSource)
            break;
    }
}

std::vector<std::string> RunReporter::events() const
{
    // Returns a copy made under the lock, so the caller can go through it while a run is still
    // adding lines.
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::optional<DetectionResult> RunReporter::detection() const
{
    std::lock_guard lock(m_mutex);
    return m_detection;
}

std::optional<std::vector<float>> RunReporter::detectedPoints() const
{
    std::lock_guard lock(m_mutex);
    if (!m_detection || m_detection->outcome != DetectionResult::Outcome::FaceFound)
        return std::nullopt;
    const engine::EyeMouthPoints& p = m_detection->points;
    return std::vector<float>{p.eye0.x, p.eye0.y, p.eye1.x, p.eye1.y, p.mouth.x, p.mouth.y};
}

std::string RunReporter::facePath() const
{
    std::lock_guard lock(m_mutex);
    return m_facePath;
}

// Needed before each run: an old end flag would let waitForEnd finish early, and an old path would
// pass for the new run's package. The output stream is kept.
void RunReporter::reset()
{
    std::lock_guard lock(m_mutex);
    m_events.clear();
    m_detection.reset();
    m_facePath.clear();
    m_ended = false;
}

std::shared_ptr<LocalSynthesis> makeSynthesis(RunReporter& reporter, std::string& error)
{
    os::Error creationError;
    auto synthesis = LocalSynthesis::initWithSavedDirectory(LocalSynthesis::getTemporaryDirectory(), &creationError);
    if (!synthesis) {
        error = creationError.localizedDescription();
        return nullptr;
    }
    // The controller gets the address of the caller's reporter, so the reporter has to stay alive
    // for as long as runs report to it.
    synthesis->setDelegate(&reporter);
    const auto parameter = synthesis->faceParameter();
    parameter->setIsDrillEyes(kDrillEyes);
    parameter->setExpandLevel(kExpandLevel);
    parameter->setBokashiLevel(kBokashiLevel);
    parameter->setModelSize(kModelSize);
    parameter->setTextureSize(kTextureSize);
    parameter->setY(kFaceY);
    parameter->setScale(kFaceScale);
    synthesis->setUseAlertDialog(false);
    parameter->setIsFilterUsed(false);
    synthesis->setContourImageFact(kContourImageFact);
    return synthesis;
}

bool detect(const std::shared_ptr<LocalSynthesis>& synthesis, RunReporter& reporter, const Photo& photo,
    Detection& detection, std::string& error)
{
    // Sizes below 1 must stop here, because makeDetectionInput would clamp to a range whose upper
    // end is below its lower one.
    if (photo.width < 1 || photo.height < 1) {
        error = "the photo has no pixels";
        return false;
    }
    reporter.reset();
    synthesis->detect(makeDetectionInput(photo), reporter.detected());
    reporter.waitForEnd(synthesis);
    // The answer was already stored in the reporter, so it can be read after the controller's own
    // detection data is released.
    synthesis->releaseDetection();

    // Cleared before the outcome is checked, so a failed run does not leave an earlier photo's
    // answer in place.
    detection = {};
    const std::optional<DetectionResult> result = reporter.detection();
    if (!result || result->outcome == DetectionResult::Outcome::Unfinished) {
        error = "the detection did not finish";
        return false;
    }
    // Without a face the points are where one most likely is in the photo as
    // it is.
    const engine::EyeMouthPoints& p = result->points;
    detection.found = result->outcome == DetectionResult::Outcome::FaceFound;
    // Without a face the points refer to the unturned photo, so the angle must be 0 for the
    // mapping below to place them correctly.
    detection.angle = detection.found ? result->quarterTurns : 0;
    const float work[6] = {p.eye0.x, p.eye0.y, p.eye1.x, p.eye1.y, p.mouth.x, p.mouth.y};
    std::copy(std::begin(work), std::end(work), detection.workPoints);
    const WorkToPhoto map(photo.width, photo.height, detection.angle);
    detection.eye0 = map.point(p.eye0.x, p.eye0.y);
    detection.eye1 = map.point(p.eye1.x, p.eye1.y);
    detection.mouth = map.point(p.mouth.x, p.mouth.y);
    const engine::WorkRect& face = result->faceRect;
    const float faceWork[4] = {face.x, face.y, face.width, face.height};
    map.rect(faceWork, detection.faceRect);
    return true;
}

// The points must be given in the input turned by this same angle, as workPointsOf or a
// detection's workPoints and angle supply them.
bool synthesize(const std::shared_ptr<LocalSynthesis>& synthesis, RunReporter& reporter, const Photo& photo,
    const float points[6], const std::string& outPath, std::string& error, int32_t angle)
{
    if (photo.width < 1 || photo.height < 1) {
        error = "the photo has no pixels";
        return false;
    }
    const engine::EyeMouthPoints work = {{points[0], points[1]}, {points[2], points[3]}, {points[4], points[5]}};
    reporter.reset();
    synthesis->synthesize(makeDetectionInput(photo).rotated(angle), work, reporter.synthesized());
    reporter.waitForEnd(synthesis);

    // The wait has ended by now, so an empty path means that the run was cancelled or gave no
    // package.
    const std::string facePath = reporter.facePath();
    if (facePath.empty()) {
        error = "the synthesis ended without a face package";
        return false;
    }
    // The package moves to its place; across file systems it is copied
    // beside it first, so nothing partial is ever at outPath.
    os::Error failure;
    if (!os::moveFileAtomically(facePath, outPath, &failure)) {
        std::error_code ignored;
        // A package that could not be moved is deleted from the temporary directory. The
        // error_code form keeps a failed removal from throwing, so the reported error is still the
        // move's.
        fs::remove(facePath, ignored);
        error = failure.localizedDescription();
        return false;
    }
    return true;
}

} // namespace facegen
