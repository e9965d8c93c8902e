#pragma once

#include <cstdint>

// The values of LocalSynthesis::state(); the alert names each by a
// localisation key (LocalSynthesis::alertMessage).
namespace SynthesisState {
constexpr int32_t Idle = -1;    // after creation, after a run without a face or a cancelled run
constexpr int32_t Checking = 0; // named by the alert only; no run sets 0, 1, 2 or 8
constexpr int32_t Uploading = 1;
constexpr int32_t Processing = 2;
constexpr int32_t Started = 3;   // a run started
constexpr int32_t Stage1 = 4;    // detection: a face was found; synthesis: stage 1 from the edited points
constexpr int32_t Stage2 = 5;    // detection: stage 1 done; synthesis: stage 2
constexpr int32_t Stage3 = 6;    // synthesis: stage 3
constexpr int32_t Synthesis = 7; // synthesis: the result file is written, the face is synthesized
constexpr int32_t Downloading = 8;
}

// The codes of LocalSynthesisDelegate::synthesisProcessChanged.
namespace SynthesisProgress {
constexpr int32_t NoFace = -1;          // detection: no face in any rotation of the photo
constexpr int32_t Started = 0;          // a run started
constexpr int32_t FaceFound = 1;        // detection: a face was found
constexpr int32_t Stage1Done = 2;       // detection: stage 1 is done
constexpr int32_t Stage3Started = 3;    // synthesis: stage 3 starts
constexpr int32_t SynthesisStarted = 4; // synthesis: the result file and the face synthesis start
constexpr int32_t Finished = 5;         // synthesis: the face package is written and reported
}
