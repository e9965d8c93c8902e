#pragma once

#include "engine/detect/engine_paths.h"
#include "engine/recognize/crop_pyramid.h"
#include "engine/recognize/eye_fit_record.h"
#include "engine/recognize/face_location.h"
#include "engine/recognize/head_outline.h"
#include "engine/recognize/prm_blocks.h"
#include "engine/recognize/recognition_codes.h"
#include "engine/recognize/recognition_nets.h"
#include "engine/recognize/side_shape_lists.h"
#include "engine/recognize/stage1_grids.h"
#include "engine/recognize/stage2_values.h"
#include "engine/recognize/work_image.h"

#include <cstdint>
#include <memory>

// The recognition state: the values the three recognition stages make and
// read, each of its own type.
//
// Stage 1 makes the work image (work), the face-crop window and its pyramid
// (crop), the points and frames of the face's parts (face) and the ranked
// face-side shapes (sides), sampling its nets on grids; stage 2 makes the
// mouth line, the eyes and the jaw line (stage2, with the eye fitting's
// EyeFitRecord in eyeFit) and the point blocks (prm); stage 3 the head
// contour (head); the writer of FaceData.prm reads them all. The perceptrons
// of the stages are one loaded value (nets). There is no process-wide
// record: the synthesis controller owns the one its runs work on
// (makeRecognitionState) and hands it to every step; one run at a time uses
// a record, without locks.
//
// Coordinates: work-normalised (work_image.h), crop-normalised
// (crop_pyramid.h).
//
// Buffers: every image, map and point array is a unique_ptr, null when
// absent; the release operations below may run in any order and any number
// of times.
namespace engine {

// The face detection's recogniser (engine/detect/face_recognizer.h).
struct FaceRecognizer;
struct FaceRecognizerDelete {
    void operator()(FaceRecognizer* recognizer) const;
};

struct RecognitionState {
    // The recogniser stage 1's detection runs, made with the record
    // (makeRecognitionState); its classifiers are loaded by initRecognition.
    std::unique_ptr<FaceRecognizer, FaceRecognizerDelete> recognizer;
    WorkImage work;
    CropPyramid crop;
    FaceLocation face;
    SideShapeLists sides;
    Stage2Values stage2;
    PrmBlocks prm;
    HeadOutline head;
    // The eye fitting of stage 2, one eye at a time (eye_fit_record.h).
    EyeFitRecord eyeFit;
    RecognitionNets nets;
    Stage1Grids grids;
};

// Releases what a record holds: its buffers (freeRecognitionBuffers) and
// the weights of its nets. The record may then be used again.
void releaseRecognitionState(RecognitionState& state);

// Puts a record back as makeRecognitionState makes it (what it holds
// released, every value as new) while it keeps its working memory.
void resetRecognitionState(RecognitionState& state);

// Deletes a record made by makeRecognitionState, releasing what it holds.
struct RecognitionStateDelete {
    void operator()(RecognitionState* state) const;
};
using RecognitionStateOwner = std::unique_ptr<RecognitionState, RecognitionStateDelete>;

// A new record as a run wants one: no buffers, every value 0, the nets'
// layers and the recogniser constructed.
RecognitionStateOwner makeRecognitionState();

// The work image, null when absent.
uint32_t* getWorkImage(RecognitionState& state);

// face.cropCenterPx / 512. Only stage 1's detection run sets
// face.cropCenterPx, so after a run without a face this is the centre of the
// previous face ((0, 0) before any).
WorkPoint cropCenterOf(const FaceLocation& face);

// Makes the work image a copy of pixels, replacing (and releasing) any
// previous one.
// requires: pixels holds w x h packed pixels.
// ensures: kRecogOk; kRecogNoImage with a message on standard error, and the
//   state unchanged, when pixels is null or the size is not
//   kWorkSide x kWorkSide (every stage reads the work image at that size).
int32_t loadWorkImage(RecognitionState& state, const uint32_t* pixels, int32_t w, int32_t h);

// Releases the work image.
void freeWorkImage(RecognitionState& state);

// The controller's releases at its cancel points and at the end of a run.
// freeStage1Buffers: the work image, the seven pyramid images, the side-shape
//   table and lists. freeStage1BuffersKeepImage: the same without the work
//   image.
// freeStage2Buffers: the work image, the pyramid, the stage-2 image, the
//   eye patch, the side-shape lists and the head contour arrays.
// freeRecognitionBuffers: all of these; returns 0.
// Emptied side-shape lists read sides.listCount 0, sides.ready false.
void freeStage1Buffers(RecognitionState& state);
void freeStage1BuffersKeepImage(RecognitionState& state);
void freeStage2Buffers(RecognitionState& state);
int32_t freeRecognitionBuffers(RecognitionState& state);

// Rotations by the user's edit angle (radians), in place, with the rotation
// of image_rotation.h; images that are absent are skipped. Packed images keep
// red, green and blue and get a top byte of 0, whatever the angle.
// rotatePyramid: the seven pyramid images, each about its own centre (256,
// 128 or 64 pixels). rotateWorkImage: the work image about its centre.
// rotateWorkImageAboutCrop: the work image about the crop window's centre
// (face.cropCenterPx).
void rotatePyramid(CropPyramid& crop, float angle);
void rotateWorkImage(WorkImage& work, float angle);
void rotateWorkImageAboutCrop(WorkImage& work, WorkPixel cropCentre, float angle);

// For i below count: dst point i = origin + (sx src.x) axisX + (sy src.y)
// axisY, component by component, added in that order.
void mapPointsToFrame(const float* src, int32_t count, float* dst, const float origin[2], const float axisX[2],
    float sx, float sy, const float axisY[2]);

// Constructs the layers of the 34 nets (done before main; exposed so tests
// can put a state back as the process starts).
void constructRecognitionNets(RecognitionState& state);

} // namespace engine
