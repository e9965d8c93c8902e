#include "engine/detect/face_recognizer.h"

#include <cstdio>
#include <cstring>

namespace engine {

namespace {

template <typename T>
void freeVector(std::vector<T>& v)
{
    std::vector<T>().swap(v);
}

void clearFaceResults(FaceRecognizer& r)
{
    for (RgbaImage& texture : r.faceTextures)
        delete[] texture.pixels;
    freeVector(r.faceTextures);
    freeVector(r.faceGrays);
    freeVector(r.faceIntegrals);
    freeVector(r.faceScales);
    freeVector(r.faceUnscales);
    freeVector(r.faceCentres);
    freeVector(r.textureCentres);
    freeVector(r.faceAngles);
    freeVector(r.faceCos);
    freeVector(r.faceSin);
    freeVector(r.bothEyes);
    freeVector(r.eyeDistances);
}

} // namespace

void constructRecognizer(FaceRecognizer& r)
{
    r.initialised = 0;
    r.found = 0;
    r.reserved = 0;
    r.foundOrientation = -1;
}

int32_t initRecognizer(FaceRecognizer& r, int32_t mode, int32_t level, const char* baseDirectory)
{
    r.initialised = 1;
    r.orientationCount = kOrientationCount;
    const char* base = baseDirectory ? baseDirectory : "";
    if (std::strlen(base) >= sizeof r.baseDirectory) {
        std::fprintf(stderr, "initMachine error: base directory too long %s\n", base);
        return 1;
    }
    std::strcpy(r.baseDirectory, base);
    if (mode == kModeUprightOnly || mode == kModeFirstFound || mode == kModeAllOrientations)
        r.mode = mode;
    r.level = level;
    r.customScales = 0;
    r.customArea = 0;

    const int32_t code = initMachine(r);
    if (code != 0) {
        std::fprintf(stderr, "initMachine error\n");
        return code;
    }
    freeVector(r.integralImage);
    freeVector(r.grayPlane);
    clearFaceResults(r);
    releaseRunResults(r);
    return 0;
}

void releaseRunResults(FaceRecognizer& r)
{
    for (auto& group : r.partResults)
        for (std::vector<CandidateList>& lists : group)
            freeVector(lists);
}

void releaseRecognizer(FaceRecognizer& r)
{
    if (r.initialised != 1)
        return;
    freeVector(r.integralImage);
    freeVector(r.grayPlane);
    for (MachineParam& slot : r.classifiers)
        releaseMachine(slot);
    releaseRunResults(r);
    clearFaceResults(r);
    for (CandidateList& list : r.faceLists)
        list.candidateCount = 0;
    r.initialised = 0;
    r.found = 0;
}

void destroyRecognizer(FaceRecognizer& r)
{
    releaseRecognizer(r);
}

} // namespace engine
