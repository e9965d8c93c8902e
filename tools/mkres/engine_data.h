#pragma once

// The engine part of the bundle: every data file the face detection, the
// recognition stages and the synthesis read, under the names and directories
// of engine/synthesis/data_paths.h.

#include "tools/mkres/BundleTree.h"

#include <string>

namespace mkres {

// Adds the classifier files, the 34 perceptron weight files, the 32
// side-shape bitmaps, the chin-depth prior, the jaw template, the mean head
// contour, the three zipped depth templates and the expression text.
// Returns false with `error` set when an archive cannot be made.
bool addEngineData(BundleTree& tree, std::string& error);

} // namespace mkres
