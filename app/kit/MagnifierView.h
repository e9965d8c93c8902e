#pragma once

#include "os/graphics/Image.h"
#include "os/ui/View.h"

#include <memory>

// The loupe of the editing screens: while a marker is dragged, the finger
// hides it and the photo under it, so the loupe shows that part of the photo
// just above the finger, at the photo's own scale, inside a round (eye) or
// oval (mouth) frame, with a picture of the marker turned along the eye
// line. It lies transparent over the whole editing screen and takes no
// touches.
//
// The photo comes from a snapshot of `viewRef` (the screen's view that holds
// the photo), taken when first needed and again on updateImage: redrawing
// during a drag only cuts, masks and composes from it.
class MagnifierView : public os::View {
public:
    // The editing screens pass their view's bounds.
    explicit MagnifierView(os::Rect frame);

    const std::shared_ptr<os::View>& viewRef() const { return m_viewRef; }
    void setViewRef(std::shared_ptr<os::View> view) { m_viewRef = std::move(view); }
    // The centre of the dragged marker, in the loupe's coordinates.
    os::Point touchPoint() const { return m_touchPoint; }
    void setTouchPoint(os::Point point) { m_touchPoint = point; }
    // 1 right eye, 2 left eye, 3 mouth.
    int partsIndex() const { return m_partsIndex; }
    void setPartsIndex(int index) { m_partsIndex = index; }
    // Cosine and sine of the eye line's angle (counter-clockwise on the
    // screen); the marker picture is turned by it.
    void setTangent(float cosine, float sine)
    {
        m_tanX = cosine;
        m_tanY = sine;
    }
    os::Point tangent() const { return {m_tanX, m_tanY}; }
    // The markers' sizes, kept for the screen.
    void setEyeSize(float eyeSize, float mouthSize)
    {
        m_eyeSize = eyeSize;
        m_mouSize = mouthSize;
    }
    float eyeSize() const { return m_eyeSize; }
    float mouSize() const { return m_mouSize; }
    // The editing screen's photo transform, kept for the screen.
    void imageTranslateByAngle(float angle, float zoom, float moveX, float moveY);
    float rotationAngle() const { return m_rotationAngle; }
    float imageZoom() const { return m_imageZoom; }
    os::Point imageOffset() const { return {m_imageOffX, m_imageOffY}; }

    // Takes a new snapshot of viewRef now.
    void updateImage();
    const std::shared_ptr<os::Image>& cachedImage() const { return m_cachedImage; }

    void drawRect(os::BitmapContext& context, os::Rect rect) override;

    // The two picture sets, by part: eyes (index 2 or less) and the mouth.
    struct Parts {
        double cutWidth, cutHeight;
        const char* frame;
        double frameWidth, frameHeight;
        const char* mask;
        double markerWidth, markerHeight;
    };
    static const Parts& partsForIndex(int index);
    // The marker picture is centred this far above the loupe's point, plus
    // its own height.
    static constexpr double MarkerLift = 14;
    // The marker picture turns about the point this far above the loupe's.
    static constexpr double MarkerTurnLift = 66;

private:
    void drawCutOut(os::BitmapContext& context, const Parts& parts) const;
    void drawMarker(os::BitmapContext& context, const Parts& parts) const;

    std::shared_ptr<os::View> m_viewRef;
    os::Point m_touchPoint;
    std::shared_ptr<os::Image> m_cachedImage;
    float m_imageZoom = 1, m_imageOffX = 0, m_imageOffY = 0, m_rotationAngle = 0;
    float m_eyeSize = 0, m_mouSize = 0;
    int m_partsIndex = 0;
    float m_tanX = 1, m_tanY = 0;
};
