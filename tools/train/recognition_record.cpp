/*
 * Lends out one shared recognition state held in a function-local static.
 */
#include "tools/train/recognition_record.h"

namespace train {

engine::RecognitionState& trainingRecord()
{
    static const engine::RecognitionStateOwner record = engine::makeRecognitionState();
    return *record;
}

} // namespace train
