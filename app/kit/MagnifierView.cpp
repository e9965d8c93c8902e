#include "app/kit/MagnifierView.h"

#include "os/graphics/BitmapContext.h"

#include <algorithm>
#include <cmath>

namespace {

const MagnifierView::Parts kEyeParts{141, 141, "loupe_eye.png", 143, 143, "loupe_eye_mask.png", 58, 57};
const MagnifierView::Parts kMouthParts{217, 142, "loupe_mouth.png", 219, 144, "loupe_mouth_mask.png", 114, 58};

const char* markerPicture(int index)
{
    switch (index) {
    case 1:
    case 2:
        return "eye.png";
    case 3:
        return "mouth.png";
    default:
        return nullptr;
    }
}

}

MagnifierView::MagnifierView(os::Rect frame)
    : View(frame)
{
    setBackgroundColor(os::Paint::clear());
    setMultipleTouchEnabled(false);
    setUserInteractionEnabled(false);
}

const MagnifierView::Parts& MagnifierView::partsForIndex(int index)
{
    return index <= 2 ? kEyeParts : kMouthParts;
}

void MagnifierView::imageTranslateByAngle(float angle, float zoom, float moveX, float moveY)
{
    m_rotationAngle = angle;
    m_imageZoom = zoom;
    m_imageOffX = moveX;
    m_imageOffY = moveY;
}

void MagnifierView::updateImage()
{
    m_cachedImage.reset();
    if (!m_viewRef)
        return;
    // One snapshot pixel per point of the loupe.
    int width = std::max(1, static_cast<int>(std::ceil(bounds().width())));
    int height = std::max(1, static_cast<int>(std::ceil(bounds().height())));
    auto context = os::BitmapContext::create(width, height, os::PixelFormat::BGRA, os::Origin::TopLeft);
    if (!context)
        return;
    m_viewRef->renderInContext(*context);
    m_cachedImage = context->makeImage();
}

// Drawing happens with y pointing up (a drawing y of -v is the screen's row
// v), where images drawn by the bitmap rule stand upright.
void MagnifierView::drawRect(os::BitmapContext& context, os::Rect)
{
    context.concat({1, 0, 0, -1, 0, 0});
    const Parts& parts = partsForIndex(m_partsIndex);
    if (!m_cachedImage)
        updateImage();
    drawCutOut(context, parts);
    drawMarker(context, parts);
    if (auto frame = os::Image::named(parts.frame)) {
        os::Point p = m_touchPoint;
        context.drawImage(*frame, {p.x - parts.frameWidth / 2, -p.y, parts.frameWidth, parts.frameHeight});
    }
}

// The photo in the cut-out's rectangle centred on the point, masked and
// lifted by half its height so that it shows above the finger. Where the
// rectangle leaves the snapshot, nothing is drawn.
void MagnifierView::drawCutOut(os::BitmapContext& context, const Parts& parts) const
{
    if (!m_cachedImage)
        return;
    os::Point p = m_touchPoint;
    double w = parts.cutWidth, h = parts.cutHeight;
    double left = std::max(0.0, std::floor(p.x - w / 2));
    double top = std::max(0.0, std::floor(p.y - h / 2));
    double right = std::min<double>(m_cachedImage->pixelWidth(), std::ceil(p.x + w / 2));
    double bottom = std::min<double>(m_cachedImage->pixelHeight(), std::ceil(p.y + h / 2));
    if (!(right > left && bottom > top))
        return;
    auto cut = m_cachedImage->subImage({left, top, right - left, bottom - top});
    if (!cut)
        return;
    context.save();
    if (auto mask = os::Image::named(parts.mask))
        context.clipToMask({p.x - w / 2, -p.y, w, h}, *mask);
    // Snapshot row r shows on screen row r - h/2.
    context.drawImage(*cut, {left, h / 2 - bottom, right - left, bottom - top});
    context.restore();
}

// The marker's picture above the cut-out's centre, turned counter-clockwise
// on the screen along the eye line.
void MagnifierView::drawMarker(os::BitmapContext& context, const Parts& parts) const
{
    const char* name = markerPicture(m_partsIndex);
    auto marker = name ? os::Image::named(name) : nullptr;
    if (!marker)
        return;
    os::Point p = m_touchPoint;
    double a = parts.markerHeight, b = parts.markerWidth;
    context.save();
    if (m_tanX != 0 || m_tanY != 0) {
        os::Point pivot{p.x, MarkerTurnLift - p.y};
        context.translate(pivot.x, pivot.y);
        context.concat({m_tanX, m_tanY, -m_tanY, m_tanX, 0, 0});
        context.translate(-pivot.x, -pivot.y);
    }
    context.drawImage(*marker, {p.x - b / 2, MarkerLift - p.y + a / 2, b, a});
    context.restore();
}
