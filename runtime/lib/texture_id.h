// The texture-id holder every layer of the face runtime hands to the GL
// backend. It sits below both, so that the backend does not need the face
// model to name a texture.
#pragma once

#include <cstdint>

namespace runtime {

// A texture-id holder: an int holding one GL texture name. Holders made by
// the package loader are heap ints owned by whoever receives them; the
// animation glue keeps its item and layer holders in tables of its own.
using TextureId = int32_t;

// The name a holder keeps while it names no texture (all bits set).
constexpr TextureId kNoTexture = -1;

} // namespace runtime
