/*
 * Turns a finished synthesis state into a face package on disk. writeFacePackage generates the
 * textures in the state first, then takes one of two paths: the one-file form encodes the record
 * in memory and appends the textures as they are encoded, while the zip form writes work files,
 * resaves two of them and joins them in an archive. Both paths write under the temporary name of
 * an AtomicFileWriter and commit only after the last piece is in. Steps report failure by
 * returning false with `error` set, and the first failure stops the ones after it.
 */
#include "engine/synthesis/face_package.h"

#include "engine/synthesis/ZipArchive.h"
#include "engine/synthesis/expression_text.h"
#include "engine/synthesis/face_model_record.h"
#include "engine/synthesis/tga_encode.h"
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

// The face model record of the package writer: filled from `state`, with the
// expression text (files.faceAnim) read into it, checked (checkFaceChara,
// which only reports).
FaceModelRecord modelRecord(const SynthState& state, const SynthWorkFiles& files)
{
    FaceModelRecord record;
    fillFaceChara(state, record.chara);
    // The result is deliberately not used: a missing or broken text leaves the record with no
    // expressions, which is still a valid record to write.
    readExpressionText(files.faceAnim, record);
    checkFaceChara(record.chara);
    return record;
}

// Appends `bytes` to the package.
bool appendBytes(os::AtomicFileWriter& out, const void* bytes, size_t size, std::string& error)
{
    // The view passes pointer and length, so zero bytes inside the binary data do not end the
    // write early.
    if (out.write(std::string_view(static_cast<const char*>(bytes), size)))
        return true;
    error = "cannot write the face package";
    return false;
}

// The one-file form, from memory: the record's length word, the record, the
// five textures as they are encoded, the package renamed into place.
bool writeOneFilePackage(SynthState& state, const SynthWorkFiles& files, std::string& error)
{
    // The record is encoded in full before the package is opened, because its length goes in front
    // of it and a refused record then creates no temporary file.
    std::string record;
    if (!encodeFaceModelRecord(modelRecord(state, files), record, error))
        return false;
    // The length word has 32 bits; without this test the cast below would cut a longer size down
    // to a wrong one.
    if (record.size() > UINT32_MAX) {
        error = "the face model record is too long";
        return false;
    }
    os::AtomicFileWriter out;
    if (!openPackage(out, state.outputPath, error))
        return false;
    std::printf("tmp face.zub file length = %d\n", static_cast<int>(record.size()));
    uint8_t lengthWord[runtime::kPackageLengthWordSize];
    runtime::encodePackageLength(static_cast<uint32_t>(record.size()), lengthWord);
    if (!appendBytes(out, lengthWord, sizeof lengthWord, error) ||
        !appendBytes(out, record.data(), record.size(), error))
        return false;

    // encodeTextures calls this with the encoded textures, and their bytes go straight into the
    // package. A false result carries the write failure back with `error` already set.
    const auto append = [&](PackageTexture texture, const runtime::TgaWriteBuffer& buffer, int32_t side,
                            uint32_t outFormat) {
        // The size of each texture but the face's is printed.
        static constexpr const char* kMessages[] = {
            nullptr, "lip_eyelash %d\n", "eyelid_blur %d\n", "facez %d\n", "torso_factor %d\n"};
        // The textures are square, so one side length serves as width and height; the pixel size
        // follows from the output format because the buffer's own length is not consulted.
        const size_t pixelBytes = tgaPixelBytes(side, side, outFormat);
        // The table is indexed by the enumerator's value, so the order of PackageTexture and these
        // messages must stay in step. The null entry stands for the face texture.
        if (const char* message = kMessages[static_cast<size_t>(texture)])
            std::printf(message, static_cast<int>(sizeof buffer.header + pixelBytes));
        return appendBytes(out, buffer.header, sizeof buffer.header, error) &&
            appendBytes(out, buffer.pixels, pixelBytes, error);
    };
    // The rename runs only if the textures were all encoded and appended, so a package cut short
    // does not reach the output path.
    return encodeTextures(state, files, append, error) && commitPackage(out, state.outputPath, error);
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
    // Bytes per source pixel: 1 for an 8-bit image, 3 or 4 for a colour one. It sets both the row
    // length and the step through a row.
    const size_t bytes = image.bitsPerPixel / 8;
    uint8_t* data = context->data();
    for (int y = 0; y < height; ++y) {
        // Rows are read from the last one back. With height 4, output row 0 takes source row 3 and
        // output row 3 takes source row 0.
        const uint8_t* source = image.pixels + static_cast<size_t>(height - 1 - y) * image.width * bytes;
        uint8_t* row = data + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
        for (int x = 0; x < width; ++x, source += bytes, row += 4) {
            row[0] = source[0];
            // With fewer than three bytes per pixel the first byte fills all three channels, so a
            // grey value of 90 becomes 90, 90, 90. A fourth source byte is skipped, which drops
            // the alpha.
            row[1] = bytes >= 3 ? source[1] : source[0];
            row[2] = bytes >= 3 ? source[2] : source[0];
            row[3] = 0;
        }
    }
    const std::vector<uint8_t> jpeg = context->makeImage()->jpegData(kFaceRgbJpegQuality);
    if (jpeg.empty() || !os::writeFileAtomically(path, jpeg)) {
        // A JPEG from an earlier run could still be at this path; removing it keeps it from being
        // taken for this run's picture.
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
    // An empty jpegCopy means no JPEG is wanted and counts as success. If a wanted JPEG fails, the
    // TGA is not tried and the JPEG's message stays in `error`.
    bool written = jpegCopy.empty() || writeFaceRgbJpeg(image, jpegCopy, error);
    if (written && !runtime::saveTgaFile(&image, tgaCopy.c_str())) {
        error = "cannot write " + tgaCopy;
        written = false;
    }
    // Failures above are held in `written` instead of returned at once, so the decoded image is
    // released after either result.
    runtime::releaseDecodedImage(&image);
    return written;
}

} // namespace

bool writeZipPackageFile(const char* packagePath, const SynthWorkFiles& files, std::string& error)
{
    // The new files go beside files.faceTga, so that path must include its directory.
    const std::string directory = std::filesystem::path(files.faceTga).parent_path().string();
    const std::string faceRgb = directory + "/faceRGB.jpg";
    const std::string faceA = directory + "/faceA.tga";
    const std::string lipEyelashA = directory + "/lip_eyelashA.tga";
    // Both resaves come before the package is opened, since the archive takes its colour and alpha
    // entries from the files they make.
    if (!resaveTexture(files.faceTga, faceA, faceRgb, error) ||
        !resaveTexture(files.lipEyelash, lipEyelashA, "", error))
        return false;

    os::AtomicFileWriter out;
    if (!openPackage(out, packagePath, error))
        return false;
    ZipArchive archive;
    // The archive writes the temporary file itself, by name; `out` supplies that name and later
    // the rename.
    if (!archive.CreateZipFile2Password(out.temporaryPath().string(), kPackagePassword)) {
        error = std::string("cannot create the face package ") + packagePath;
        return false;
    }
    // Pairs the work file on disk with its fixed name in the archive, so the work files may be
    // called anything. The last three go in as they were written, without a resave.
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
    // A zip's central directory is written at its end, so the archive must be closed successfully
    // before the file is renamed into place.
    if (!archive.CloseZipFile2()) {
        error = std::string("cannot write the face package ") + packagePath;
        return false;
    }
    return commitPackage(out, packagePath, error);
}

bool writeModelRecordFile(const SynthState& state, const SynthWorkFiles& files, std::string& error)
{
    return writeFaceModelRecord(files.faceZub, modelRecord(state, files), error);
}

int32_t writeFacePackage(SynthState& state, const SynthWorkFiles& files, std::string& error)
{
    bool written = false;
    try {
        if (state.outputDataType == kPackageZip) {
            // The order matters: the texture files come from the generated textures, and the join
            // at the end reads both the texture files and the model record from disk.
            written = generateFaceTextures(state, error) && writeTextureFiles(state, files, error) &&
                writeModelRecordFile(state, files, error) && writeZipPackageFile(state.outputPath, files, error);
        } else {
            written = generateFaceTextures(state, error) && writeOneFilePackage(state, files, error);
        }
    } catch (const std::bad_alloc&) {
        error = "out of memory while writing the face package";
    }
    // This comes after the last use of the state's textures, and running out of memory also
    // arrives here, with `written` still false.
    releaseSynthBuffers(state);
    return written ? 0 : 1;
}

} // namespace engine
