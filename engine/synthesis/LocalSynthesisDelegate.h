#pragma once

#include "os/core/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

class LocalSynthesis;

// What the synthesis controller reports about its runs. Every method is
// optional: the empty default bodies stand for a delegate that does not
// answer. Unless noted, messages come on the run's worker thread; the
// delegate moves screen work to the main thread itself.
class LocalSynthesisDelegate {
public:
    virtual ~LocalSynthesisDelegate() = default;

    // A progress code (SynthesisProgress). 0 to 5 come only while the
    // controller shows no alert of its own; -1 (no face) comes in both modes.
    virtual void synthesisProcessChanged(int32_t /*code*/) { }

    // A detection found a face and finished its first part search: eye 0 x, y,
    // eye 1 x, y, mouth x, y in work-normalised coordinates. The points are
    // valid only during the call.
    virtual void synthesisDetectDidSucceed(std::span<const float, 6> /*points*/) { }

    // A synthesis wrote the face package at `facePath`; nothing is written at
    // `thumbnailPath`. `info` holds "FaceSavedName" and "FaceSavedDirectory".
    virtual void synthesisProcessDidSucceed(LocalSynthesis& /*synthesis*/, const std::string& /*facePath*/,
        const std::string& /*thumbnailPath*/, const os::Value& /*info*/)
    {
    }
    // Right after the previous one, once the progress alert is closed.
    virtual void synthesisProcessDidSucceedAfterUI(LocalSynthesis& /*synthesis*/, const std::string& /*facePath*/,
        const std::string& /*thumbnailPath*/, const os::Value& /*info*/)
    {
    }

    // A run ended because it was cancelled (or could not be carried out).
    virtual void synthesisProcessDidCancelled(LocalSynthesis& /*synthesis*/) { }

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

    // Declared for the synthesis entry's initial images; never delivered.
    virtual void synthesisInitImgDone(char* /*image*/, int32_t /*faceTextureSize*/, float* /*edpr*/[32]) { }
};
