#include "engine/synthesis/face_package.h"

namespace engine {

int32_t writeFacePackage(SynthState& state, std::string& error)
{
    // The texture generation, the face model record and the package file
    // are not built yet: report that no package was written.
    releaseSynthBuffers(state);
    error = "the face package writer is not available";
    return 1;
}

} // namespace engine
