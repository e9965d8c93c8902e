/*
 * Counts live PendingWork objects in one atomic that the constructor raises and the destructor
 * lowers.
 */
#include "os/core/pending_work.h"

#include <atomic>

namespace os {

namespace {

std::atomic<int> s_count = 0;

} // namespace

PendingWork::PendingWork()
{
    ++s_count;
}

PendingWork::~PendingWork()
{
    --s_count;
}

int PendingWork::count()
{
    return s_count;
}

}
