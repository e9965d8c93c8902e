#pragma once

// The re-create screen's photo: the black square of the screen's size that
// holds the photo scrolled sideways (shown H x H, H the screen height, at
// first with as much hidden on the left as on the right), and the markers
// on it, which travel with the photo as it scrolls. A part the re-create
// screen holds. Main thread.

#include "app/screens/RecreateMarkers.h"

#include "os/graphics/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Layout.h"
#include "os/ui/ScrollView.h"

#include <array>
#include <memory>

class RecreatePhoto : public os::ScrollViewDelegate {
public:
    RecreatePhoto() = default;
    RecreatePhoto(const RecreatePhoto&) = delete;
    RecreatePhoto& operator=(const RecreatePhoto&) = delete;

    // The photo and its points (right eye x, y, left eye x, y, mouth x, y,
    // normalised), shown by the next show().
    void setPhoto(std::shared_ptr<os::Image> photo, const std::array<float, 6>& points);
    // The photo's layout item, the first of the screen's.
    os::LayoutItem layoutItem();
    // The screen's view has loaded: the photo follows its scroll view.
    void viewLoaded() { m_baseScroll->setDelegate(this); }
    // The photo at its first place and new markers on `screen`.
    void show(os::View& screen);

    // Touches on the markers of `screen`; the loupe magnifies the photo.
    void touchBegan(const os::TouchSet& touches, os::View& screen)
    {
        m_markers.touchBegan(touches, screen, m_baseScrollBase);
    }
    void touchMoved(const os::TouchSet& touches, os::View& screen)
    {
        m_markers.touchMoved(touches, screen, m_baseScrollBase);
    }
    void touchEnded(const os::TouchSet& touches) { m_markers.touchEnded(touches); }

    const RecreateMarkers& markers() const { return m_markers; }
    const std::shared_ptr<os::ScrollView>& scroll() const { return m_baseScroll; }

    void scrollViewDidScroll(os::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(os::ScrollView& scrollView) override;

private:
    std::shared_ptr<os::View> m_baseScrollBase;
    std::shared_ptr<os::ScrollView> m_baseScroll;
    std::shared_ptr<os::Image> m_pictureImage;
    std::shared_ptr<os::ImageView> m_pictureView;
    // The scroll offset of the photo's first place.
    float m_initialCenterX = 0, m_initialCenterY = 0;
    RecreateMarkers m_markers;
};
