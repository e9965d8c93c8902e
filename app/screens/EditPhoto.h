#pragma once

// The point editor's photo: a square of the screen's height (side S) in the
// editor's scroll view, which never scrolls, centred across the screen.
// Fingers turn, zoom and move it; its offset stays within the free play its
// zoom gives. Each transform it takes goes to onTransform too (the loupe
// shows the photo likewise). A part the point editor holds. Main thread.

#include "app/screens/EditScrollView.h"
#include "app/screens/face_points.h"

#include "os/graphics/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Layout.h"

#include <functional>
#include <memory>

class EditPhoto {
public:
    // Every transform the photo takes: angle (clockwise on the screen),
    // zoom, then the move in points.
    std::function<void(float angle, float zoom, float moveX, float moveY)> onTransform;

    // The black base filling the screen and the scroll view on it, for the
    // screen's layout.
    os::LayoutItem item();
    // Shows `image` unturned and unzoomed as the S x S content of the
    // scroll view, S the height of `screen` truncated, with the square
    // centred across the screen; the scroll view's touches go to `touches`.
    void load(os::View& screen, EditScrollViewDelegate& touches, std::shared_ptr<os::Image> image);
    // Zooms the photo as `placement` says and moves it by its shift (a
    // share of S), within the free play.
    void zoomInto(const app::PhotoPlacement& placement);

    // A touch position in the screen's points, normalised to the square
    // (y up).
    os::Point normalisedPoint(os::Point location) const;

    // Notes the offset when a touch begins.
    void recordAtTouchBegan();
    // The move since the touch began, normalised (y up).
    os::Point movedSinceTouchBegan() const;
    // Turns the photo further by `angle`, zooms it by `factor` (never below
    // 1) and moves it by (moveX, moveY) points; moveBy moves it only.
    void turnAndZoom(float angle, float factor, float moveX, float moveY);
    void moveBy(float moveX, float moveY);

    // S, the side of the photo square in points.
    float side() const { return m_viewWidthOrg; }
    float rotationAngle() const { return m_rotationAngle; }
    float imageZoom() const { return m_imageZoom; }
    os::Point imageOffset() const { return {m_imageOffX, m_imageOffY}; }
    const std::shared_ptr<os::ImageView>& imageView() const { return m_imageView; }
    // The base under the photo (the loupe copies its picture).
    const std::shared_ptr<os::View>& base() const { return m_viewBase; }

private:
    void limitImageOffset();
    // Turns the photo by `angle`, scales it by `zoom` about the square's
    // centre, then moves it by (moveX, moveY) points.
    void imageTranslateByAngle(float angle, float zoom, float moveX, float moveY);

    os::View* m_screen = nullptr;
    std::shared_ptr<os::View> m_viewBase;
    std::shared_ptr<EditScrollView> m_scrollView;
    std::shared_ptr<os::ImageView> m_imageView;
    std::shared_ptr<os::Image> m_editimage;
    float m_offsetX = 0, m_offsetY = 0;
    float m_defaultOffsetX = 0, m_defaultOffsetY = 0;
    float m_viewWidthOrg = 0, m_viewHeighOrg = 0;
    float m_rotationAngle = 0;
    float m_imageZoom = 1;
    float m_imageOffX = 0, m_imageOffY = 0;
    float m_tImageOffX = 0, m_tImageOffY = 0;
    float m_YSpace = 0, m_XSpace = 0;
};
