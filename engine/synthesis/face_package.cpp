#include "engine/synthesis/face_package.h"

#include "engine/synthesis/ZipArchive.h"
#include "engine/synthesis/expression_text.h"
#include "engine/synthesis/face_model_record.h"
#include "os/data/atomic_file.h"
#include "os/graphics/BitmapContext.h"
#include "runtime/lib/face_package_format.h"
#include "runtime/platform/image_decode.h"
#include "runtime/platform/tgawrite.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <string_view>
#include <system_error>
#include <vector>

namespace engine {
namespace {

constexpr size_t kCopyChunk = 64 * 1024;

// Appends the whole file at `path` to `out`: exactly the size the file system
// gives, no more and no fewer bytes.
bool appendFile(
    os::AtomicFileWriter& out, const char* path, uint64_t size, std::vector<char>& chunk, std::string& error)
{
    std::FILE* in = std::fopen(path, "rb");
    if (!in) {
        error = std::string("the work file ") + path + " is missing";
        return false;
    }
    uint64_t left = size;
    bool copied = true;
    while (copied && left > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
        if (std::fread(chunk.data(), 1, want, in) != want) {
            error = std::string("the work file ") + path + " ends early";
            copied = false;
        } else if (!out.write(std::string_view(chunk.data(), want))) {
            error = "cannot write the face package";
            copied = false;
        }
        left -= want;
    }
    std::fclose(in);
    return copied;
}

// Opens the package's temporary file "<path>.writing".
bool openPackage(os::AtomicFileWriter& out, const char* packagePath, std::string& error)
{
    if (out.open(packagePath, nullptr, kPartialPackageSuffix))
        return true;
    error = std::string("cannot create the face package ") + packagePath;
    return false;
}

// Puts the finished package in place.
bool commitPackage(os::AtomicFileWriter& out, const char* packagePath, std::string& error)
{
    if (out.commit())
        return true;
    error = std::string("cannot move the face package into place at ") + packagePath;
    return false;
}

// The size of a work file; false when it is missing.
bool workFileSize(const char* path, uint64_t& size, std::string& error)
{
    std::error_code failure;
    size = std::filesystem::file_size(path, failure);
    if (failure) {
        error = std::string("the work file ") + path + " is missing";
        return false;
    }
    return true;
}

// The one-file form: the record's length word, the record, the texture work
// files, the package renamed into place.
bool writeOneFilePackage(const char* packagePath, const SynthWorkFiles& files, std::string& error)
{
    os::AtomicFileWriter out;
    if (!openPackage(out, packagePath, error))
        return false;
    std::vector<char> chunk(kCopyChunk);

    uint64_t recordLength = 0;
    if (!workFileSize(files.faceZub, recordLength, error))
        return false;
    if (recordLength > UINT32_MAX) {
        error = std::string("the face model record ") + files.faceZub + " is too long";
        return false;
    }
    std::printf("tmp face.zub file length = %d\n", static_cast<int>(recordLength));
    uint8_t lengthWord[runtime::kPackageLengthWordSize];
    runtime::encodePackageLength(static_cast<uint32_t>(recordLength), lengthWord);
    if (!out.write(std::string_view(reinterpret_cast<const char*>(lengthWord), sizeof lengthWord))) {
        error = "cannot write the face package";
        return false;
    }
    if (!appendFile(out, files.faceZub, recordLength, chunk, error))
        return false;

    const struct {
        const char* path;
        const char* message; // printed with the size; none for face.tga
    } textures[] = {{files.faceTga, nullptr}, {files.lipEyelash, "lip_eyelash %d\n"},
        {files.eyelidBlur, "eyelid_blur %d\n"}, {files.facez, "facez %d\n"}, {files.torsoFactor, "torso_factor %d\n"}};
    for (const auto& texture : textures) {
        uint64_t size = 0;
        if (!workFileSize(texture.path, size, error))
            return false;
        if (texture.message != nullptr)
            std::printf(texture.message, static_cast<int>(size));
        if (!appendFile(out, texture.path, size, chunk, error))
            return false;
    }
    return commitPackage(out, packagePath, error);
}

// Zip form, colour JPEG: the face texture's colour as an upright JPEG (its first
// row the texture's last row, the top of the picture).
bool writeFaceRgbJpeg(const runtime::DecodedImage& image, const std::string& path, std::string& error)
{
    const auto width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    const auto context = os::BitmapContext::create(width, height, os::PixelFormat::RGBX);
    if (!context) {
        error = "cannot make the bitmap of faceRGB.jpg";
        return false;
    }
    const size_t bytes = image.bitsPerPixel / 8;
    uint8_t* data = context->data();
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = image.pixels + static_cast<size_t>(height - 1 - y) * image.width * bytes;
        uint8_t* row = data + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
        for (int x = 0; x < width; ++x, source += bytes, row += 4) {
            row[0] = source[0];
            row[1] = bytes >= 3 ? source[1] : source[0];
            row[2] = bytes >= 3 ? source[2] : source[0];
            row[3] = 0;
        }
    }
    const std::vector<uint8_t> jpeg = context->makeImage()->jpegData(kFaceRgbJpegQuality);
    if (jpeg.empty() || !os::writeFileAtomically(path, jpeg)) {
        std::remove(path.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// Zip form, one texture resaved: loads it, writes the JPEG when
// asked, and saves it again as a 32-bit TGA.
bool resaveTexture(const char* texturePath, const std::string& tgaCopy, const std::string& jpegCopy, std::string& error)
{
    runtime::DecodedImage image{};
    if (!runtime::loadTextureFile(&image, texturePath)) {
        error = std::string("cannot read the work file ") + texturePath;
        return false;
    }
    bool written = jpegCopy.empty() || writeFaceRgbJpeg(image, jpegCopy, error);
    if (written && !runtime::saveTgaFile(&image, tgaCopy.c_str())) {
        error = "cannot write " + tgaCopy;
        written = false;
    }
    runtime::releaseDecodedImage(&image);
    return written;
}

// The zip form: the two textures resaved (the face's with its colour JPEG),
// the encrypted archive of the six entries, the package renamed into place.
bool writeZipPackage(const char* packagePath, const SynthWorkFiles& files, std::string& error)
{
    const std::string directory = std::filesystem::path(files.faceTga).parent_path().string();
    const std::string faceRgb = directory + "/faceRGB.jpg";
    const std::string faceA = directory + "/faceA.tga";
    const std::string lipEyelashA = directory + "/lip_eyelashA.tga";
    if (!resaveTexture(files.faceTga, faceA, faceRgb, error) ||
        !resaveTexture(files.lipEyelash, lipEyelashA, "", error))
        return false;

    os::AtomicFileWriter out;
    if (!openPackage(out, packagePath, error))
        return false;
    ZipArchive archive;
    if (!archive.CreateZipFile2Password(out.temporaryPath().string(), kPackagePassword)) {
        error = std::string("cannot create the face package ") + packagePath;
        return false;
    }
    const struct {
        std::string path;
        const char* name;
    } entries[] = {{faceRgb, "faceRGB.jpg"}, {faceA, "faceA.tga"}, {lipEyelashA, "lip_eyelashA.tga"},
        {files.faceZub, "face.zub"}, {files.facez, "facez.tga"}, {files.torsoFactor, "torso_factor.tga"}};
    for (const auto& entry : entries) {
        if (!archive.addFileToZip(entry.path, entry.name)) {
            archive.CloseZipFile2();
            error = "cannot add " + entry.path + " to the face package";
            return false;
        }
    }
    if (!archive.CloseZipFile2()) {
        error = std::string("cannot write the face package ") + packagePath;
        return false;
    }
    return commitPackage(out, packagePath, error);
}

} // namespace

bool writeModelRecordFile(const SynthState& state, const SynthWorkFiles& files, std::string& error)
{
    FaceModelRecord record;
    fillFaceChara(state, record.chara);
    readExpressionText(files.faceAnim, record);
    checkFaceChara(record.chara);
    return writeFaceModelRecord(files.faceZub, record, error);
}

bool writePackageFile(const char* packagePath, int32_t outputDataType, const SynthWorkFiles& files, std::string& error)
{
    if (outputDataType == kPackageZip)
        return writeZipPackage(packagePath, files, error);
    return writeOneFilePackage(packagePath, files, error);
}

int32_t writeFacePackage(SynthState& state, const SynthWorkFiles& files, std::string& error)
{
    bool written = false;
    try {
        written = generateFaceTextures(state, error) && writeTextureFiles(state, files, error) &&
            writeModelRecordFile(state, files, error) &&
            writePackageFile(state.outputPath, state.outputDataType, files, error);
    } catch (const std::bad_alloc&) {
        error = "out of memory while writing the face package";
    }
    releaseSynthBuffers(state);
    return written ? 0 : 1;
}

int32_t writeFacePackage(SynthState& state, std::string& error)
{
    return writeFacePackage(state, engineWorkFiles(), error);
}

} // namespace engine
