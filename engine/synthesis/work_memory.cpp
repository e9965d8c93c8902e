/*
 * Sets two malloc thresholds for the whole process, once, however many threads or runs call it.
 */
#include "engine/synthesis/work_memory.h"

#include <malloc.h>
#include <mutex>

namespace engine {

void keepWorkMemoryBetweenRuns()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, kWorkMemoryMappedFrom);
        mallopt(M_TRIM_THRESHOLD, kWorkMemoryKeptFree);
    });
}

} // namespace engine
