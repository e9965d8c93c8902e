/*
 * Resets the gallery place for a new face or after a deletion, leaving the current face index
 * alone.
 */
#include "app/shell/FaceRoad.h"

void FaceRoad::startNewFace(os::Point scrollOffset)
{
    m_galleryScrollOffset = scrollOffset;
    m_galleryScrollIndex = -1;
    m_synthesisMode = NewFace;
}

void FaceRoad::forgetGalleryPlace()
{
    m_galleryScrollOffset = {0, 0};
    m_galleryScrollIndex = -1;
}
