#pragma once

// The package writer: the last step of a synthesis. It makes the face
// textures and the face model record and joins them into the face package at
// the path synthOnlyMain was given.
//
// Two forms, chosen by the output data type:
//   one file (any type but 1; what the application writes): the face
//     package of runtime/lib/face_package_format.h, the record and the five
//     textures written into it as they are made, with no work files.
//   zip container (type 1), made from work files in the temporary directory
//     (face.zub and the texture files), encrypted with kPackagePassword:
//     "faceRGB.jpg"
//     (the face texture's colour, upright), "faceA.tga" and
//     "lip_eyelashA.tga" (the two colour textures saved again by the
//     runtime's TGA writer), "face.zub", "facez.tga", "torso_factor.tga". The
//     three new files are written beside face.tga. The zip form holds no
//     eyelid texture.
//
// The package is built beside its path as "<path>.writing" and renamed into
// place once complete, so a failed synthesis leaves no package (and never a
// partial one).

#include "engine/synthesis/synth_state.h"
#include "engine/synthesis/synth_textures.h"

#include <cstdint>
#include <string>

namespace engine {

constexpr int32_t kPackageZip = 1; // any other output data type writes one file
constexpr const char* kPackagePassword = "#wTk47pxQ";
constexpr double kFaceRgbJpegQuality = 0.9;
constexpr const char* kPartialPackageSuffix = ".writing";

// Builds the face textures, the face model record and the face package at
// state.outputPath from what synthOnlyMain left in `state`, and releases the
// run's buffers (releaseSynthBuffers) at its end, whatever the outcome. The
// one-file form makes the face textures (generateFaceTextures) and writes the
// record and their encodings (encodeTextures) into the package; the zip form
// writes the texture files (writeTextureFiles) and the model record
// (writeModelRecordFile) as the work files of the engine's path buffers
// and joins them (writeZipPackageFile).
// requires: prepareSynthesis succeeded on `state`.
// ensures: 0 when the package is written; otherwise a nonzero value with
//   `error` set (a step refused its input, a texture, the record or the
//   package could not be written, a work file is missing, memory ran out),
//   and no package is left at state.outputPath.
int32_t writeFacePackage(SynthState& state, const SynthWorkFiles& files, std::string& error);

// The model record of the package writer: fills the face model record from `state`,
// reads the expression text (files.faceAnim) into it, checks it
// (checkFaceChara, which only reports) and writes it to files.faceZub.
// ensures: false with `error` when the record cannot be written.
bool writeModelRecordFile(const SynthState& state, const SynthWorkFiles& files, std::string& error);

// Joins the work files into the zip form of the package at `packagePath`.
// ensures: true when the package is complete at `packagePath`; otherwise false
//   with `error` naming the work file or step that failed, and nothing of the
//   new package is left (a file already at `packagePath` stays as it was).
bool writeZipPackageFile(const char* packagePath, const SynthWorkFiles& files, std::string& error);

} // namespace engine
