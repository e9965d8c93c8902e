#pragma once

// The engine's process-wide data paths.
//
// The face engine opens its data files through fixed 1024-byte path buffers
// that live for the whole process. They are inline variables at the bottom of
// the engine, so every stage (detection, recognition, synthesis) reads them
// by including this header; the synthesis controller fills them once at its
// creation (engine/detect/engine_paths.h).

#include <cstddef>
#include <cstdint>

namespace engine {

constexpr size_t kDataPathSize = 1024;

constexpr int32_t kEyeOrgNetCount = 22;
constexpr int32_t kAgoOrg2NetCount = 7;
constexpr int32_t kAgoDataBmpCount = 32;

// Numbers in the names of the eye contour nets ("mode<id>.bin") and the jaw-line
// nets ("hmode<id>.bin"), in the order of their buffers.
constexpr int32_t eyeOrgNetIds[kEyeOrgNetCount] = {
    0, 1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 17, 18, 19, 21, 22, 23, 51, 52, 54};
constexpr int32_t agoOrg2NetIds[kAgoOrg2NetCount] = {0, 10, 11, 5, 6, 7, 8};

// Bundle directories of the engine data, relative to the resource directory.
constexpr const char* kParamBoostDirectory = "RIZuz/Recognition/paramBoostInherit";
constexpr const char* kCharaSegmentDirectory = "RIZuz/Recognition/CharaSegment";

// Recognition data in the bundle (makeRkDataPath, makeNeuDataPath).
inline char boostParamPaths[4][kDataPathSize];                // face/0_20, face/0, face/20, eye
inline char mouOrgNetPaths[2][kDataPathSize];                 // mmode32, mmode33
inline char agoDataBmpPaths[kAgoDataBmpCount][kDataPathSize]; // yoko00 .. yoko31
inline char bowOrgNetPaths[3][kDataPathSize];                 // bmode20, bmode23, bmode24
inline char eyeOrgNetPaths[kEyeOrgNetCount][kDataPathSize];
inline char agoOrg2NetPaths[kAgoOrg2NetCount][kDataPathSize];
inline char headTemplatePath[kDataPathSize];
inline char agoMapPath[kDataPathSize];
inline char meanContPath[kDataPathSize];

// Work files of the synthesis in the temporary directory (makeSynthOnlyPath).
// The three face.tga buffers name the same file.
inline char faceZubPath[kDataPathSize];
inline char faceTgaPath1[kDataPathSize];
inline char faceTgaPath2[kDataPathSize];
inline char faceTgaPath3[kDataPathSize];
inline char lipEyelashPath[kDataPathSize];
inline char eyelidBlurPath[kDataPathSize];
inline char facezPath[kDataPathSize];
inline char torsoFactorPath[kDataPathSize];

} // namespace engine
