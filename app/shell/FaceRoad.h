#pragma once

// Where the face being made or shown stands on its road through the root:
// whether a new face is made or a saved one re-created, which saved face is
// on display, where the gallery was when it was opened from there, and how
// far the synthesis has come. The mode, the index and the progress are
// written on the synthesis worker thread too; the gallery place is main
// thread only.

#include "os/graphics/Geometry.h"

#include <atomic>
#include <cstdint>

class FaceRoad {
public:
    static constexpr int NewFace = 0;
    static constexpr int Recreate = 1;

    int synthesisMode() const { return m_synthesisMode; }
    void setSynthesisMode(int mode) { m_synthesisMode = mode; }
    int currentFaceIndex() const { return m_currentFaceIndex; }
    void setCurrentFaceIndex(int index) { m_currentFaceIndex = index; }
    // -1 when the face on display was not opened from the gallery.
    int galleryScrollIndex() const { return m_galleryScrollIndex; }
    void setGalleryScrollIndex(int index) { m_galleryScrollIndex = index; }
    os::Point galleryScrollOffset() const { return m_galleryScrollOffset; }
    float progressValue() const { return m_progressValue; }

    // The home screen's start button: a new face, no gallery place; the
    // home screen's scroll offset is kept.
    void startNewFace(os::Point scrollOffset);
    // The face on display was deleted: no gallery place, offset (0, 0).
    void forgetGalleryPlace();

    // Takes a progress code of the synthesis: 1 to 5 set the progress to
    // 0.3, 0.5, 0.7, 0.8 and 0.95; others leave it. True for -1, the code of
    // a detection that found no face.
    bool takeProgressCode(int32_t code);
    void resetProgress() { m_progressValue = 0; }

private:
    std::atomic<int> m_synthesisMode = NewFace;
    std::atomic<int> m_currentFaceIndex = 0;
    int m_galleryScrollIndex = -1;
    os::Point m_galleryScrollOffset;
    std::atomic<float> m_progressValue = 0;
};
