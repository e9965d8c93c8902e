#pragma once

// The expression text ("faceanim.txt" of the bundle) read into the face model
// record, through the one reader of its grammar (runtime/lib/faceanim_text.h).

#include "engine/synthesis/face_model_record.h"

namespace engine {

// Reads the text at `path` into record.expressionCount, record.animRect and
// record.expressions.
// ensures: true with the text's expressions when it was read whole.
//   Otherwise false with a line on standard error, and the record holds no
//   expressions (count 0, anim rect zero): the text cannot be opened, its
//   header ends the reading, it announces more than kMaxRecordExpressions
//   expressions, or a field fails to scan (a malformed or truncated text; the
//   face runtime's readers refuse such texts the same way).
bool readExpressionText(const char* path, FaceModelRecord& record);

} // namespace engine
