#pragma once

#include <cstdint>
#include <optional>
#include <string>

class LocalSynthesis;

// How the synthesis controller tells the progress of its runs; their results
// go to the completion each request takes (synthesis_results.h). Every
// method is optional: the empty default bodies stand for a delegate that
// does not answer. Unless noted, messages come on the run's worker thread;
// the delegate moves screen work to the main thread itself.
class LocalSynthesisDelegate {
public:
    virtual ~LocalSynthesisDelegate() = default;

    // A progress code (SynthesisProgress). 0 to 5 come only while the
    // controller shows no alert of its own; -1 (no face) comes in both modes.
    virtual void synthesisProcessChanged(int32_t /*code*/) { }

    // Alert mode only: a run has started, after its first progress step.
    virtual void synthesisProcessDidStart(LocalSynthesis& /*synthesis*/) { }
    // Alert mode only, on the main thread: the progress alert is about to be
    // shown.
    virtual void synthesisUIDidStart(LocalSynthesis& /*synthesis*/) { }
    // Alert mode only, on the main thread: the progress alert was closed at
    // the end of a successful run.
    virtual void synthesisUIDidEnd(LocalSynthesis& /*synthesis*/) { }
    // Alert mode only, on the main thread, at each message update: a text
    // that replaces the alert's message for `state`; none keeps the
    // controller's own text.
    virtual std::optional<std::string> localSynthesis(LocalSynthesis& /*synthesis*/, int32_t /*state*/)
    {
        return std::nullopt;
    }
};
