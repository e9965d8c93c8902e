#pragma once

// The texture files a face package reads beside the program: the photo
// eye's lid shadow and lashes ("shadow_eyelash.tga"), the default rows of
// teeth, the default eye strip ("eye_base.tga") and the pupil, iris and
// highlight masks. The package loader opens them at the bundle's root.

#include "tools/mkres/BundleTree.h"
#include "tools/mkres/procedural.h"

#include <cstdint>
#include <vector>

namespace mkres {

// A canvas as an uncompressed 32-bit TGA file (rows in texture order, as the
// runtime's decoder hands them to the upload).
std::vector<uint8_t> tgaOf(const proc::Canvas& canvas);

// An 8-bit gray TGA file of side x side values, rows in texture order.
std::vector<uint8_t> grayTgaOf(const std::vector<uint8_t>& values, int side);

void addFaceTextures(BundleTree& tree);

} // namespace mkres
