/*
 * Prepares the file paths and decoded templates that the engine reads from global buffers.
 * setUpEngineData drops the side-shape table, fills the classifier and recognition buffers with
 * bundle paths, then sets the work-file paths and unpacks and decodes three zipped templates. The
 * first step that fails ends the set-up with 1 and a message in the caller's error string. Nothing
 * here locks the globals, so set-up must not run beside code that reads them.
 */
#include "engine/synthesis/data_paths.h"

#include "engine/recognize/side_shapes.h"
#include "engine/synthesis/zip_extract.h"
#include "os/core/log.h"
#include "os/data/Bundle.h"
#include "os/data/atomic_file.h"
#include "os/data/sandbox.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include <stdlib.h>
#include <sys/stat.h>

namespace engine {

namespace {

// Template bitmap layout: 16-bit little-endian width and height, 16-bit bit
// count, pixel data of three bytes a pixel without row padding.
constexpr size_t kBmpWidthOffset = 18;
constexpr size_t kBmpHeightOffset = 22;
constexpr size_t kBmpBitCountOffset = 28;
// The 14-byte file header and the 40-byte info header of a BMP make 54; the pixel offset stored in
// the file is not consulted.
constexpr size_t kBmpPixelOffset = 54;
constexpr uint16_t kBmpBitCount = 24;

// Depth-edge table layout: 4 skipped bytes, then big-endian int16 values.
constexpr size_t kZmapValueOffset = 4;

// Prints before the move, because afterwards the message can no longer be relied on to hold its
// text. The result is the failure code of the set-up functions; the callers here answer with bool
// and ignore it.
int32_t fail(std::string& error, std::string message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    error = std::move(message);
    return 1;
}

std::string withoutTrailingSlash(std::string path)
{
    // The size test keeps the root "/" whole, while "/tmp//" becomes "/tmp".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The buffer must hold kDataPathSize bytes. The longest path accepted is one character shorter, to
// leave room for the terminating zero; a longer one is refused rather than cut, and the buffer
// stays as it was.
bool copyPath(char* buffer, const std::string& path, std::string& error)
{
    if (path.size() >= kDataPathSize) {
        fail(error, "engine data path too long: " + path);
        return false;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

bool fileExists(const std::string& path)
{
    // Only the success of stat counts, so a directory passes too, and a path that cannot be
    // reached is taken as missing.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The bundle path of a resource: <resources>/<directory>/<name>.<type>.
std::string resourcePath(
    const std::string& resources, const std::string& directory, const std::string& name, const char* type)
{
    return withoutTrailingSlash(resources) + "/" + directory + "/" + name + "." + type;
}

// Fills one recognition buffer. A missing resource keeps its path so that
// the loader reading it names the file in its own failure message.
bool fillResourcePath(const EngineResource& resource, const std::string& resources, std::string& error)
{
    const std::string path = resourcePath(resources, resource.directory, resource.name, resource.type.c_str());
    if (!copyPath(resource.buffer, path, error))
        return false;
    // Only a line on stderr: the error string is untouched and the set-up goes on.
    if (!fileExists(path))
        std::fprintf(stderr, "missing engine resource: %s\n", path.c_str());
    return true;
}

bool fillResourcePaths(const std::vector<EngineResource>& list, const std::string& resources, std::string& error)
{
    // Stops at the first path that does not fit; the buffers before it stay filled.
    for (const EngineResource& resource : list) {
        if (!fillResourcePath(resource, resources, error))
            return false;
    }
    return true;
}

std::string numbered(const char* prefix, const char* format, int32_t number)
{
    // Sixteen bytes hold any int32_t in decimal. "yoko" with "%02d" and 3 gives "yoko03".
    char digits[16];
    std::snprintf(digits, sizeof digits, format, number);
    return prefix + std::string(digits);
}

uint16_t readLe16(const std::vector<uint8_t>& bytes, size_t offset)
{
    // The low byte comes first: 0x00 0x01 gives 256. The caller must have checked that both bytes
    // exist.
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Unpacks the entry `name` of the bundle archive <name>.zip and reads it. The
// archive is extracted into a private directory under the temporary
// directory, removed again with whatever the archive held. A failure to
// write there (a full or read-only disk) is said so, with its errno in
// `cause`, not blamed on the archive.
bool unpackTemplate(const std::string& resources, const std::string& tmp, const std::string& name,
    std::vector<uint8_t>& bytes, std::string& error, int& cause)
{
    const std::string source = resourcePath(resources, kTemplateDirectory, name, "zip");
    if (!fileExists(source)) {
        fail(error, "synthesis template archive missing: " + source);
        return false;
    }
    unzFile archive = unzOpen(source.c_str());
    if (!archive) {
        fail(error, "synthesis template archive unreadable: " + source);
        return false;
    }
    // mkdtemp replaces the six X characters in place, so this string holds the real directory name
    // afterwards.
    std::string workDirectory = tmp + "/template.XXXXXX";
    if (!::mkdtemp(workDirectory.data())) {
        // Saved at once, because unzClose may change errno.
        cause = errno;
        unzClose(archive);
        fail(error, "cannot create a work directory in " + tmp + ": " + std::strerror(cause));
        return false;
    }
    const int32_t status = extract_all_entries(archive, workDirectory.c_str(), 1, 1, nullptr);
    // Saved before the clean-up can change errno; it is used only when the extractor reports a
    // write error.
    const int extractCause = errno;
    unzClose(archive);
    std::optional<os::Bytes> file;
    if (status == UNZ_OK)
        file = os::readFile(workDirectory + "/" + name);
    const bool read = file.has_value();
    if (read)
        bytes = std::move(*file);
    // The directory is removed before the status is judged, so each outcome of the extraction
    // passes through here. A failure to remove it does not fail the set-up.
    std::error_code ignored;
    std::filesystem::remove_all(workDirectory, ignored);

    // Tested ahead of the general failure below, which would otherwise blame the archive for a
    // disk error.
    if (status == kExtractWriteError) {
        cause = extractCause;
        fail(error, "cannot unpack " + name + " into " + tmp + ": " + std::strerror(cause));
        return false;
    }
    if (status != UNZ_OK) {
        fail(error, "synthesis template archive unreadable: " + source + " (error " + std::to_string(status) + ")");
        return false;
    }
    if (!read) {
        fail(error, "synthesis template archive " + source + " holds no readable " + name);
        return false;
    }
    return true;
}

} // namespace

bool decodeTemplateBitmap(const std::vector<uint8_t>& file, TemplateBitmap& out, std::string& error)
{
    // Checked before any header field is read: all the offsets used lie within these 54 bytes.
    if (file.size() < kBmpPixelOffset) {
        error = "template bitmap shorter than its header";
        return false;
    }
    const int32_t width = readLe16(file, kBmpWidthOffset);
    const int32_t height = readLe16(file, kBmpHeightOffset);
    os::logDebug("%d %d", width, height);

    if (readLe16(file, kBmpBitCountOffset) != kBmpBitCount) {
        error = "template bitmap is not a 24-bit bitmap";
        return false;
    }
    // BMP rows are padded to four bytes. A side of 128 gives rows of 384 bytes and no padding,
    // while 130 gives 390, two over a multiple of four. Without padding the pixels can be read as
    // one unbroken run.
    if (width == 0 || width != height || (width * 3) % 4 != 0) {
        error = "template bitmap is " + std::to_string(width) + "x" + std::to_string(height) +
            ", not square with a side that is a multiple of 4";
        return false;
    }
    // Widened before multiplying, since the largest side accepted, 65532, has a square beyond the
    // range of int32_t.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (file.size() < kBmpPixelOffset + 3 * count) {
        error = "template bitmap shorter than its pixels";
        return false;
    }
    // The output is first touched here, after all the checks, so a refused file leaves it
    // unchanged.
    out.side = width;
    out.pixels.resize(count);
    const uint8_t* src = file.data() + kBmpPixelOffset;
    // Keeps the first of each pixel's three bytes, in file order: a side of 4 gives 16 values,
    // read from file offsets 54, 57 and so on up to 99.
    for (size_t k = 0; k < count; ++k)
        out.pixels[k] = src[3 * k];
    return true;
}

bool decodeZmapValues(const std::vector<uint8_t>& file, std::vector<int32_t>& out, std::string& error)
{
    if (file.size() < kZmapValueOffset + 2 * static_cast<size_t>(kZmapValueCount)) {
        error = "depth-edge table shorter than " + std::to_string(kZmapValueCount) + " values";
        return false;
    }
    out.resize(kZmapValueCount);
    const uint8_t* src = file.data() + kZmapValueOffset;
    // The cast restores the sign: bytes 0xFF 0xFE combine to 65534, which becomes -2 before it is
    // widened to int32_t.
    for (int32_t i = 0; i < kZmapValueCount; ++i)
        out[i] = static_cast<int16_t>((src[2 * i] << 8) | src[2 * i + 1]);
    return true;
}

std::vector<EngineResource> classifierResources()
{
    const std::string boost = kParamBoostDirectory;
    std::vector<EngineResource> list;
    // The order must match boostParamPaths, since entry i fills buffer i. The four files share one
    // name and differ only by directory.
    const char* subdirectories[] = {"/face/0_20", "/face/0", "/face/20", "/eye"};
    for (size_t i = 0; i < 4; ++i)
        list.push_back({boostParamPaths[i], boost + subdirectories[i], "machineParam", "data"});
    return list;
}

std::vector<EngineResource> recognitionResources()
{
    const std::string chara = kCharaSegmentDirectory;
    std::vector<EngineResource> list;
    const char* mouNames[] = {"mmode32", "mmode33"};
    for (int32_t i = 0; i < 2; ++i)
        list.push_back({mouOrgNetPaths[i], chara + "/MouOrg", mouNames[i], "bin"});
    for (int32_t i = 0; i < kAgoDataBmpCount; ++i)
        list.push_back({agoDataBmpPaths[i], chara + "/ago_data", numbered("yoko", "%02d", i), "bmp"});
    const char* bowNames[] = {"bmode20", "bmode23", "bmode24"};
    for (int32_t i = 0; i < 3; ++i)
        list.push_back({bowOrgNetPaths[i], chara + "/BowOrg", bowNames[i], "bin"});
    // The file number comes from the id table, not from the index, so buffer i names the net whose
    // id stands at position i.
    for (int32_t i = 0; i < kEyeOrgNetCount; ++i)
        list.push_back({eyeOrgNetPaths[i], chara + "/EyeOrg", numbered("mode", "%d", eyeOrgNetIds[i]), "bin"});
    for (int32_t i = 0; i < kAgoOrg2NetCount; ++i)
        list.push_back({agoOrg2NetPaths[i], chara + "/AgoOrg2", numbered("hmode", "%d", agoOrg2NetIds[i]), "bin"});
    list.push_back({headTemplatePath, chara + "/AgoOrg2", "headtemplate", "txt"});
    list.push_back({agoMapPath, chara, "ago_map", "bmp"});
    list.push_back({meanContPath, chara, "meancont", "txt"});
    return list;
}

// Missing files still give 0; only a path too long for its buffer gives 1.
int32_t makeRkDataPath(const std::string& resourceDirectory, std::string& error)
{
    return fillResourcePaths(classifierResources(), resourceDirectory, error) ? 0 : 1;
}

int32_t makeNeuDataPath(const std::string& resourceDirectory, std::string& error)
{
    return fillResourcePaths(recognitionResources(), resourceDirectory, error) ? 0 : 1;
}

int32_t makeSynthOnlyPath(
    const std::string& resourceDirectory, const std::string& temporaryDirectory, std::string& error, int* cause)
{
    int systemError = 0;
    if (cause)
        *cause = 0;
    const std::string tmp = withoutTrailingSlash(temporaryDirectory);
    // Removes a file left by an earlier run; the result is ignored because there may be none.
    std::remove((tmp + "/FaceData.prm").c_str());

    // Three buffers share the path of face.tga. Only paths are set here: no work file is created
    // or looked for.
    const std::pair<char*, const char*> workFiles[] = {
        {faceZubPath, "face.zub"},
        {faceTgaPath1, "face.tga"},
        {faceTgaPath2, "face.tga"},
        {faceTgaPath3, "face.tga"},
        {lipEyelashPath, "lip_eyelash.tga"},
        {eyelidBlurPath, "eyelid_blur.tga"},
        {facezPath, "facez.tga"},
        {torsoFactorPath, "torso_factor.tga"},
    };
    for (const auto& [buffer, file] : workFiles) {
        if (!copyPath(buffer, tmp + "/" + file, error))
            return 1;
    }

    TemplateBitmap zm, zm2;
    std::vector<int32_t> zmap;
    std::vector<uint8_t> bytes;
    std::string decodeError;
    // Unpacks one template into the shared byte buffer and decodes it before the next call
    // replaces the bytes. The cause is passed on only when unpacking fails; after a decoding
    // failure it stays 0.
    const auto unpack = [&](const char* name, auto&& decode) {
        if (!unpackTemplate(resourceDirectory, tmp, name, bytes, error, systemError)) {
            if (cause)
                *cause = systemError;
            return false;
        }
        if (!decode()) {
            fail(error, std::string("synthesis template ") + name + ": " + decodeError);
            return false;
        }
        return true;
    };
    // The first failure skips the remaining templates, so the error string keeps its message.
    if (!unpack(kZmTemplateName, [&] { return decodeTemplateBitmap(bytes, zm, decodeError); }) ||
        !unpack(kZm2TemplateName, [&] { return decodeTemplateBitmap(bytes, zm2, decodeError); }) ||
        !unpack(kZmapTemplateName, [&] { return decodeZmapValues(bytes, zmap, decodeError); }))
        return 1;

    // Published only once all three have decoded, so a failure leaves the previous templates in
    // place, although the path buffers above have already changed.
    zmTemplate = std::move(zm);
    zm2Template = std::move(zm2);
    zmapValues = std::move(zmap);
    return 0;
}

int32_t setUpEngineData(
    const std::string& resourceDirectory, const std::string& temporaryDirectory, std::string& error, int* cause)
{
    // Cleared here as well, because the two path steps below can fail before makeSynthOnlyPath
    // clears it.
    if (cause)
        *cause = 0;
    // Comes before the paths change, so it happens even when a later step fails.
    forgetSideShapeTable();
    if (makeRkDataPath(resourceDirectory, error) != 0)
        return 1;
    if (makeNeuDataPath(resourceDirectory, error) != 0)
        return 1;
    return makeSynthOnlyPath(resourceDirectory, temporaryDirectory, error, cause);
}

int32_t setUpEngineData(std::string& error, int* cause)
{
    return setUpEngineData(os::Bundle::main().root().string(), os::temporaryDirectory().string(), error, cause);
}

} // namespace engine
