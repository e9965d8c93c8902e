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

bool FaceRoad::takeProgressCode(int32_t code)
{
    switch (code) {
    case 1:
        m_progressValue = 0.3f;
        return false;
    case 2:
        m_progressValue = 0.5f;
        return false;
    case 3:
        m_progressValue = 0.7f;
        return false;
    case 4:
        m_progressValue = 0.8f;
        return false;
    case 5:
        m_progressValue = 0.95f;
        return false;
    default:
        return code == -1;
    }
}
