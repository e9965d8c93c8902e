#pragma once

// The trained files in the bundle's layout: each under the relative path the
// engine's data-path set-up gives it (engine/synthesis/data_paths.h), below a
// resource directory (the bundle's, or resources/engine in the source tree).

#include "tools/train/cascade_training.h"
#include "tools/train/eye_training.h"
#include "tools/train/face_data.h"
#include "tools/train/jaw_training.h"
#include "tools/train/stage1_training.h"

#include <cstdint>
#include <string>
#include <vector>

namespace train {

// Relative path of the engine data file whose path buffer is `buffer`.
std::string resourcePathOf(const char* buffer);

// Writes bytes to resourceDirectory/relativePath, making its directories.
// False with `error` set when it cannot be written.
bool writeResource(const std::string& resourceDirectory, const std::string& relativePath,
    const std::vector<uint8_t>& bytes, std::string& error);

// The four classifier files (face/0_20, face/0, face/20, eye).
bool writeClassifiers(const TrainedClassifiers& c, const std::string& resourceDirectory, std::string& error);

// Reads the three face classifier files (face/0_20, face/0, face/20) into c.
// False with `error` set when one cannot be read.
bool readFaceClassifiers(const std::string& resourceDirectory, TrainedClassifiers& c, std::string& error);

// Raises the last stage threshold of the classifier file at
// resourceDirectory/relativePath by margin, in place: a window then passes
// only when its final total clears the trained threshold by margin, which
// trades found windows for fewer false ones after training.
// False with `error` set when the file cannot be read, decoded or written.
bool raiseFinalThreshold(
    const std::string& resourceDirectory, const std::string& relativePath, float margin, std::string& error);

// The trained stage-1 weight files: the two mouth nets and the two brow
// patch nets (the brow selector is not trained, see stage1_training.h).
bool writeStage1Nets(const Stage1Nets& nets, const std::string& resourceDirectory, std::string& error);

// The EyeOrg weight files: the trained nets (kTrainedEyeNets) only, or all
// 22 (a complete set for a resource directory of its own).
bool writeEyeNets(const EyeNets& nets, bool trainedOnly, const std::string& resourceDirectory, std::string& error);

// The AgoOrg2 weight files: the trained nets (kTrainedJawNets) only, or all
// seven.
bool writeJawNets(const JawNets& nets, bool trainedOnly, const std::string& resourceDirectory, std::string& error);

// The shape priors built from the labelled faces (shape_priors.h): the 32
// side-shape bitmaps, the jaw template, the chin-depth prior and the mean
// head outline. `report` gets a line on what they hold.
bool writeShapePriors(const std::vector<LabelledPhoto>& photos, const std::string& resourceDirectory,
    std::string& report, std::string& error);

} // namespace train
