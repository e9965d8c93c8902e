#pragma once

#include "os/core/Thread.h"

#include <functional>
#include <memory>
#include <string>

namespace os {

// detachThread for threads that are started again and again, one or a few
// at a time (the face engine's runs): `body` runs on a stack that a thread
// of this kind used before and that has ended, so the new thread starts on
// pages already mapped, and its end does not hand the stack's pages back to
// the kernel (which costs a flush of every processor's address cache). A
// stack is handed on only after the thread that used it has ended
// completely; while all kept stacks are in use, a new one is made, up to a
// few, and past that the thread is started as detachThread starts it. The
// thread counts for waitForDetachedThreads as any detached thread.
std::shared_ptr<Thread> detachThreadOnReusedStack(std::function<void()> body, std::string name = {});

} // namespace os
