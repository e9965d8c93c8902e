#pragma once

// Measuring the trained classifiers with the engine's own detection path:
// photos are resampled into work images and handed to detectFaces of a
// recogniser initialised from the classifier files, as the application does.

#include "engine/detect/face_recognizer.h"
#include "tools/train/cascade_training.h"
#include "tools/train/face_data.h"
#include "tools/train/photo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace train {

// Sends standard output to /dev/null while it lives (the engine prints its
// progress lines there).
class QuietStdout {
public:
    QuietStdout();
    ~QuietStdout();
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int m_saved = -1;
};

// A recogniser initialised (mode 0, level 0) from the classifier files of a
// resource directory, through the engine's data paths.
class Detector {
public:
    // Null with `error` set when the classifiers do not load. Loading goes
    // through the process-wide path buffers: create detectors one at a time.
    static std::unique_ptr<Detector> create(const std::string& resourceDirectory, std::string& error);
    ~Detector();

    struct Result {
        bool found = false;
        float rect[4] = {}; // work pixels
        Point eye0, eye1;   // work pixels; eye 0 has the larger x
    };
    Result detect(std::vector<uint32_t>& work);

private:
    Detector() = default;
    engine::FaceRecognizer m_recognizer;
};

struct Figures {
    int32_t faces = 0; // reachable frontal faces shown in their own views
    int32_t facesFound = 0;
    int32_t photos = 0; // application views with a reachable frontal face
    int32_t photosFound = 0;
    int32_t photoOtherDetections = 0; // detections in face photos matching no labelled face
    int32_t negativeImages = 0;
    int32_t falseDetections = 0;
    int32_t animalImages = 0; // of the face-free images, the photographs of animals
    int32_t animalFalseDetections = 0;
    int32_t tiltedFaces = 0; // reachable frontal faces shown tilted 10 and 20 degrees either way
    int32_t tiltedFound = 0;
    std::vector<float> tiltedEyeErrors; // eye distances, both eyes of every tilted face found
    int32_t turnedPhotos = 0;           // of those photos, the ones whose faces all stand within 45 degrees of upright
    int32_t turnedDetections = 0;   // of these, the ones with a face found in their view turned by 1, 2 or 3 quarters
    std::vector<float> eyeErrors;   // eye distances, both eyes of every face found
    std::vector<float> mouthErrors; // stage 1's mouth from the detected eyes
    std::vector<float> referenceMouthErrors; // stage 1's mouth from the reference eyes
    std::vector<std::string> falsePaths;     // face-free images with a detection
    std::vector<std::string> missedFaces;    // "photo (x, y)" of faces not found in their own view

    void add(const Figures& other);
};

float median(std::vector<float> values);

// How many of the values exceed `limit`.
size_t countAbove(const std::vector<float>& values, float limit);

// Stage 1's mouth point (work pixels) in a work image from two eye points,
// with the mouth nets named by the engine's data paths.
// requires: makeNeuDataPath ran; one caller at a time (the stage works on
// the process-wide recognition state).
bool locateMouthInWork(const std::vector<uint32_t>& work, Point eye0, Point eye1, Point& mouth);

// Runs detection on the held-out photos and face-free images; with
// `withMouth`, also stage 1's mouth from the detected and from the reference
// eyes (the mouth nets of resourceDirectory).
Figures evaluateDetection(const std::string& resourceDirectory, const std::vector<LabelledPhoto>& photos,
    const std::vector<std::string>& negatives, int32_t threads, bool withMouth, std::string& error);

// Folds of the face-free images (the list sorted by path): round robin.
std::vector<int32_t> negativeFolds(const std::vector<std::string>& negatives, int32_t folds);

// True when the face lies within the scan's reach in the view: its ideal
// face window fits the scan's window sizes and its search area.
bool withinReach(const LabelledFace& face, const WorkView& view);

// The view used to measure one face: the face upright-as-photographed with
// eye distance `eyeDistance` (work pixels), its eye midpoint at (256, 300).
WorkView faceView(const LabelledFace& face, float eyeDistance);

} // namespace train
