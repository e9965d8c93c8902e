#pragma once

// The classifier files of the recogniser's levels 1 and above: the 27 part
// searches (mouth, nose, eyebrows, lips, chin, face width, eye and eyebrow
// sizes, nostrils, forehead) and the five attributes, 33 files at
// RIZuz/Recognition/paramBoostInherit/<name>/machineParam.data. The
// application runs the recogniser at level 0 and never reads them; they let
// a recogniser initialised at level 1 with the bundle's "RIZuz/Recognition/"
// as its base directory load.

#include "tools/mkres/BundleTree.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mkres {

// Adds the 33 files: the trained file at the same relative path under
// trainedDirectory where one exists, else rejectingPartClassifierFile() (an
// empty trainedDirectory has none). Returns false with `error` set when a
// trained file exists but cannot be read.
bool addPartClassifiers(BundleTree& tree, const std::string& trainedDirectory, std::string& error);

// The stand-in for a part or attribute classifier until one is trained: a
// valid 20 x 20 classifier (type 0: stump learners carrying their stage
// decision, which every scanner and the sample classification accept) whose
// one stage can never be passed, so that every part search finds nothing
// and every attribute stays undetermined, on every photo alike.
std::vector<uint8_t> rejectingPartClassifierFile();

} // namespace mkres
