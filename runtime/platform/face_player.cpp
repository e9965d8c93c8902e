#include "runtime/platform/face_player.h"

namespace runtime {

RenderContext renderContext = {};
FaceModel* currentFace = nullptr;

} // namespace runtime
