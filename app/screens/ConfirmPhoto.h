#pragma once

// The photo on the confirmation screen, in its square frame: it first just
// fills the frame; one finger moves it, two fingers move, turn and pinch
// it. The zoom never falls below the one at which the whole photo fits the
// frame, and the photo's centre stays within the frame. A part the
// confirmation screen holds. Main thread.

#include "os/graphics/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Layout.h"
#include "os/ui/Touch.h"

#include <memory>

class ConfirmPhoto {
public:
    // The side of the square frame (the unit of the reported offsets).
    static constexpr double kImageViewSide = 310;

    explicit ConfirmPhoto(std::shared_ptr<os::Image> image)
        : m_srcuiimg(std::move(image))
    {
    }

    // The frame at `frame` of the screen's layout, the photo in it.
    os::LayoutItem frameItem(os::Rect frame);
    // Shows the photo filling the frame, unturned.
    void load();
    // The fingers moved, measured in `root`.
    void touchesMoved(const os::TouchSet& touches, const os::View* root);
    // The fingers lifted.
    void touchesEnded() { m_doubleTouching = false; }

    float imageZoom() const { return m_imageZoom; }
    float rotationAngle() const { return m_rotationAngle; }
    float imageOffX() const { return m_imageOffX; }
    float imageOffY() const { return m_imageOffY; }
    // The photo's size scaled to fill the frame.
    os::Size imageSize() const { return m_imageSize; }
    const os::ImageView& imageView() const { return *m_imageView; }

private:
    void updateImageViewPosition();
    void limitZoomOffset();

    std::shared_ptr<os::View> m_frame;
    std::shared_ptr<os::ImageView> m_imageView;
    std::shared_ptr<os::Image> m_srcuiimg;
    bool m_doubleTouching = false;
    float m_rotationAngle = 0;
    float m_imageZoom = 1;
    float m_imageOffX = 0;
    float m_imageOffY = 0;
    os::Size m_imageViewSize;
    os::Size m_imageSize;
};
