/*
 * Computes the relief templates from formulas: each pixel evaluates a depth function built on an
 * ellipsoid, to which the face adds a nose ridge and eye sockets. The edge table is derived from
 * the same outline constants, so changing them moves templates and table together. The file
 * functions wrap the values as bitmaps or big-endian numbers. Zipping goes through a temporary
 * directory, because the archive writer is given file paths.
 */
#include "tools/mkres/depth_templates.h"

#include "engine/synthesis/ZipArchive.h"
#include "os/data/atomic_file.h"
#include "tools/mkres/bmp.h"
#include "tools/mkres/byte_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace mkres {

namespace {

// Outside the outline the depth falls linearly to 0 over this much of the
// normalised radius.
constexpr double kFalloff = 0.12;

// Nose ridge: height above the face along the middle column, rising from
// the eye row down to the tip and dropping steeply to the base.
constexpr double kNoseTopV = 0.56;
constexpr double kNoseTipV = 0.375;
constexpr double kNoseBaseV = 0.345;
constexpr double kNoseTopHeight = 0;
constexpr double kNoseTipHeight = 40;
constexpr double kNoseHalfWidth = 0.03; // gaussian width across

// Eye sockets.
constexpr double kEyeRowV = 0.5;
constexpr double kEyeOffsetU = 0.135;
constexpr double kSocketDepth = 40;
constexpr double kSocketWidthU = 0.05;
constexpr double kSocketWidthV = 0.035;

// Normalised radius of a point: 1 on the outline.
double outlineRadius(double u, double v)
{
    const double x = (u - kOutlineCentreU) / kOutlineHalfWidth;
    const double y = (v - kOutlineCentreV) / kOutlineHalfHeight;
    return std::sqrt(x * x + y * y);
}

// An ellipsoid of depth `edge` on the outline and `edge + dome` at the
// centre, falling to 0 outside.
double ellipsoid(double radius, double edge, double dome)
{
    if (radius <= 1.0)
        return edge + dome * std::sqrt(1.0 - radius * radius);
    // Meets the dome without a step, as both give `edge` at radius 1. An edge of 70 is down to 35
    // at radius 1.06, and from 1.12 on the maximum holds it at 0.
    return edge * std::max(0.0, 1.0 - (radius - 1.0) / kFalloff);
}

// Two straight slopes that meet at the tip, and 0 elsewhere. Halfway down the long one, at v =
// 0.4675, the height is 20.
double noseHeight(double v)
{
    if (v >= kNoseTipV && v <= kNoseTopV)
        return kNoseTopHeight + (kNoseTipHeight - kNoseTopHeight) * (kNoseTopV - v) / (kNoseTopV - kNoseTipV);
    if (v >= kNoseBaseV && v < kNoseTipV)
        return kNoseTipHeight * (v - kNoseBaseV) / (kNoseTipV - kNoseBaseV);
    return 0;
}

// Falls to 1/e, about 0.37, at distance 1, so callers divide each offset by the width they want.
double gaussian(double x, double y)
{
    return std::exp(-(x * x + y * y));
}

std::vector<uint8_t> sampled(int32_t side, const std::function<double(double u, double v)>& depth)
{
    std::vector<uint8_t> values(static_cast<size_t>(side) * static_cast<size_t>(side));
    for (int32_t r = 0; r < side; ++r) {
        // Samples at pixel centres, which lie evenly about 0.5: a side of 4 gives 0.125, 0.375,
        // 0.625 and 0.875.
        const double v = (r + 0.5) / side;
        for (int32_t c = 0; c < side; ++c) {
            const double u = (c + 0.5) / side;
            // Clamped before the cast, since converting a double outside the range of uint8_t is
            // undefined.
            const double d = std::clamp(std::round(depth(u, v)), 0.0, 255.0);
            values[static_cast<size_t>(r) * static_cast<size_t>(side) + static_cast<size_t>(c)] =
                static_cast<uint8_t>(d);
        }
    }
    return values;
}

// The file's modification time for a local calendar date, as the zip writer
// dates its entries by it.
bool setFixedDate(const std::filesystem::path& path, std::string& error)
{
    std::tm date = {};
    date.tm_year = 80; // 1980, the first year a zip date can hold
    date.tm_mon = 0;
    date.tm_mday = 1;
    date.tm_hour = 12;
    // Leaves it to mktime to find out whether daylight saving applied, so that the local hour
    // stays 12.
    date.tm_isdst = -1;
    const std::time_t when = std::mktime(&date);
    const timespec times[2] = {{when, 0}, {when, 0}};
    if (when == static_cast<std::time_t>(-1) || ::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        error = "cannot date " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

std::vector<uint8_t> faceDepthValues(int32_t side)
{
    return sampled(side, [](double u, double v) {
        const double radius = outlineRadius(u, v);
        double depth = ellipsoid(radius, kFaceEdgeDepth, 140);
        // Nose and sockets are applied inside the outline only, so the falloff band stays a plain
        // ramp.
        if (radius > 1.0)
            return depth;
        depth += noseHeight(v) * gaussian((u - kOutlineCentreU) / kNoseHalfWidth, 0);
        for (double eyeU : {kOutlineCentreU - kEyeOffsetU, kOutlineCentreU + kEyeOffsetU})
            depth -= kSocketDepth * gaussian((u - eyeU) / kSocketWidthU, (v - kEyeRowV) / kSocketWidthV);
        return depth;
    });
}

std::vector<uint8_t> headDepthValues(int32_t side)
{
    return sampled(side, [](double u, double v) { return ellipsoid(outlineRadius(u, v), kHeadEdgeDepth, 130); });
}

std::vector<int32_t> faceEdgeValues()
{
    constexpr int32_t kCentre = kEdgeTableRows / 2;
    std::vector<int32_t> values(2 * kEdgeTableRows, kCentre);
    for (int32_t row = 0; row < kEdgeTableRows; ++row) {
        // Height relative to the outline: -1 at its bottom, 1 at its top. Rows at or beyond these
        // keep the centre value in both columns, an empty span.
        const double t = ((row + 0.5) / kEdgeTableRows - kOutlineCentreV) / kOutlineHalfHeight;
        if (std::fabs(t) >= 1.0)
            continue;
        const double halfWidth = kOutlineHalfWidth * std::sqrt(1.0 - t * t);
        // Near the outline's middle row the half-width is about 0.30, giving the edges 2048 * 0.2
        // = 410 and 2048 * 0.8 = 1638.
        values[2 * row] = static_cast<int32_t>(std::lround(kEdgeTableRows * (kOutlineCentreU - halfWidth)));
        values[2 * row + 1] = static_cast<int32_t>(std::lround(kEdgeTableRows * (kOutlineCentreU + halfWidth)));
    }
    return values;
}

std::vector<uint8_t> faceTemplateFile()
{
    return encodeGrayBmp(kFaceTemplateSide, kFaceTemplateSide, faceDepthValues(kFaceTemplateSide));
}

std::vector<uint8_t> headTemplateFile()
{
    return encodeGrayBmp(kHeadTemplateSide, kHeadTemplateSide, headDepthValues(kHeadTemplateSide));
}

std::vector<uint8_t> edgeTableFile()
{
    ByteWriter out;
    out.be32(0); // skipped by the reader
    for (int32_t v : faceEdgeValues())
        out.be16(static_cast<uint16_t>(static_cast<int16_t>(v)));
    return out.take();
}

bool zipSingleEntry(
    const std::string& entryName, const std::vector<uint8_t>& bytes, std::vector<uint8_t>& archive, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string work = (fs::temp_directory_path(ec) / "mkres.XXXXXX").string();
    // mkdtemp replaces the X characters in place, so `work` holds the real directory name only
    // after this call.
    if (ec || !::mkdtemp(work.data())) {
        error = "cannot create a work directory: " + std::string(std::strerror(errno));
        return false;
    }
    const fs::path entryPath = fs::path(work) / entryName;
    const fs::path zipPath = fs::path(work) / "archive.zip";
    bool ok = false;
    {
        std::ofstream out(entryPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffered bytes, so a failed write shows in the test below. It must
        // also come before the dating, as a later write would change the modification time.
        out.close();
        if (!out)
            error = "cannot write " + entryPath.string();
        else if (setFixedDate(entryPath, error)) {
            ZipArchive zip;
            ok = zip.CreateZipFile2(zipPath.string()) && zip.addFileToZip(entryPath.string(), entryName);
            // The close call stands left of && so that it runs even when adding the entry failed.
            ok = zip.CloseZipFile2() && ok;
            std::optional<os::Bytes> file;
            if (ok)
                file = os::readFile(zipPath);
            // A finished archive that cannot be read back counts as a failure too.
            ok = file.has_value();
            if (ok)
                archive = std::move(*file);
            if (!ok)
                error = "cannot zip " + entryName;
        }
    }
    // Reached on success and failure alike; a failed removal does not change the result.
    fs::remove_all(work, ec);
    return ok;
}

} // namespace mkres
