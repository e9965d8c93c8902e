/*
 * Makes the sample face in steps that hand over through files in the work directory. The synthesis
 * writes a package there from the detected face; the package is read back and zipped, then drawn
 * from disk to a PNG, which is encoded again as the JPEG thumbnail. A failing step ends the run,
 * so on false the face may be partly filled.
 */
#include "tools/mksample/sample_face.h"

#include "engine/detect/random.h"
#include "os/graphics/Image.h"
#include "tools/facedraw/facedraw.h"
#include "tools/facegen/facegen.h"
#include "tools/mkres/depth_templates.h"
#include "tools/mkres/file_io.h"

namespace mksample {

namespace fs = std::filesystem;

namespace {

constexpr double kThumbQuality = 0.9;

bool synthesizePackage(const fs::path& photoPath, const fs::path& out, std::string& error)
{
    // Seeding comes before the engine's work, since a random draw made earlier would not follow
    // from the fixed seed.
    engine::engineFixClockSeed(kSampleSeed);
    engine::engineSeed(kSampleSeed);
    facegen::Photo photo;
    if (!facegen::loadPhoto(photoPath.string(), photo, error))
        return false;
    facegen::RunReporter reporter;
    const auto synthesis = facegen::makeSynthesis(reporter, error);
    facegen::Detection detection;
    if (!synthesis || !facegen::detect(synthesis, reporter, photo, detection, error))
        return false;
    // A photo without a face is not a failure of detect, so error gets its text here.
    if (!detection.found) {
        error = "no face found in " + photoPath.string();
        return false;
    }
    // The face framed as the point editor first frames a photo's face: the
    // photo's face is small, and expressions move a face by fixed distances.
    facegen::PhotoPoint points[3] = {detection.eye0, detection.eye1, detection.mouth};
    const facegen::Photo framed = facegen::framedPhoto(photo, points);
    int32_t angle = 0;
    float work[6];
    // workPointsOf must run first: work holds no values until then, and && keeps that order and
    // skips the synthesis on failure.
    return facegen::workPointsOf(framed, points, angle, work, error) &&
        facegen::synthesize(synthesis, reporter, framed, work, out.string(), error, angle);
}

} // namespace

bool makeSampleFace(const fs::path& photo, const fs::path& workDirectory, SampleFace& face, std::string& error)
{
    std::error_code ec;
    fs::create_directories(workDirectory, ec);
    const fs::path package = workDirectory / "def_face.data";
    const fs::path frame = workDirectory / "def_thumb.png";
    if (!synthesizePackage(photo, package, error) || !mkres::readSourceFile(package, face.package, error) ||
        !mkres::zipSingleEntry("def_face.data", face.package, face.archive, error))
        return false;

    facedraw::Options options;
    options.package = package.string();
    options.out = frame.string();
    options.width = kThumbWidth;
    options.height = kThumbHeight;
    if (!facedraw::drawFace(options, error))
        return false;
    os::Error imageError;
    const auto image = os::Image::fromFile(frame.string(), &imageError);
    // An image that did not load also gives empty bytes, so the one check below covers both
    // loading and encoding.
    face.thumbnail = image ? image->jpegData(kThumbQuality, &imageError) : std::vector<uint8_t>();
    if (face.thumbnail.empty()) {
        error = "cannot make the thumbnail: " + imageError.description();
        return false;
    }
    return true;
}

} // namespace mksample
