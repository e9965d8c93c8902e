#pragma once

// The engine part of the bundle: every data file the face detection, the
// recognition stages and the synthesis read, under the names and directories
// of engine/synthesis/data_paths.h.

#include "tools/mkres/BundleTree.h"

#include <string>

namespace mkres {

// Adds the classifier files, the 34 perceptron weight files, the 32
// side-shape bitmaps, the chin-depth prior, the jaw template, the mean head
// contour, the three zipped depth templates, the expression text and the
// part and attribute classifiers of the recogniser's levels 1 and above
// (part_classifiers.h). The trained files (classifiers, mouth and brow nets,
// side shapes, jaw template, chin-depth prior, mean contour) are read from
// trainedDirectory (resources/engine of the source tree, in the bundle's
// layout); the others are made here.
// Returns false with `error` set when a trained file is missing or an
// archive cannot be made.
bool addEngineData(BundleTree& tree, const std::string& trainedDirectory, std::string& error);

} // namespace mkres
