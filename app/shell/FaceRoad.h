#pragma once

// Where the face being made or shown stands on its road through the root:
// whether a new face is made or a saved one re-created, which saved face is
// on display and where the gallery was when it was opened from there. Main
// thread.

#include "os/graphics/Geometry.h"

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

    // The home screen's start button: a new face, no gallery place; the
    // home screen's scroll offset is kept.
    void startNewFace(os::Point scrollOffset);
    // The face on display was deleted: no gallery place, offset (0, 0).
    void forgetGalleryPlace();

private:
    int m_synthesisMode = NewFace;
    int m_currentFaceIndex = 0;
    int m_galleryScrollIndex = -1;
    os::Point m_galleryScrollOffset;
};
