#pragma once

// What the fingers do on the point editor, as its photo's scroll view hands
// every touch on: one finger on a marker drags it, with the loupe showing
// the photo under the finger; one finger off the markers drags the photo
// and the markers with it; two fingers turn, zoom and move the photo under
// markers that stay put. A part the point editor holds. Main thread.

#include "app/kit/MagnifierView.h"
#include "app/screens/EditMarkers.h"
#include "app/screens/EditPhoto.h"
#include "app/screens/EditScrollView.h"

#include "os/ui/ViewController.h"

#include <memory>

class EditTouches : public EditScrollViewDelegate {
public:
    // `host` is the editor, whose view the touches are measured in;
    // `picture` the view whose picture the loupe copies.
    EditTouches(
        os::ViewController& host, const std::shared_ptr<os::View>& picture, EditPhoto& photo, EditMarkers& markers)
        : m_host(host)
        , m_picture(picture)
        , m_photo(photo)
        , m_markers(markers)
    {
    }
    EditTouches(const EditTouches&) = delete;
    EditTouches& operator=(const EditTouches&) = delete;

    void touch_began(const os::TouchSet& touches, const os::Event& event) override;
    void touch_moved(const os::TouchSet& touches, const os::Event& event) override;
    void touch_ended(const os::TouchSet& touches, const os::Event& event) override;
    void touch_cancelled(const os::TouchSet& touches, const os::Event& event) override;

    // The loupe, made the first time a finger holds a marker and kept.
    const std::shared_ptr<MagnifierView>& loupe() const { return m_loupe; }

private:
    void recordParamsAtTouchBegan();
    void activateLoupe();
    void deactivateLoupe();
    // The loupe over the dragged marker, the finger at `location`.
    void showLoupe(os::Point location);
    void dragPhoto(const os::Touch& touch);
    void turnAndZoomPhoto(const os::TouchSet& touches);
    void endTouch();

    os::ViewController& m_host;
    const std::shared_ptr<os::View>& m_picture;
    EditPhoto& m_photo;
    EditMarkers& m_markers;
    std::shared_ptr<MagnifierView> m_loupe;
    int m_touchedIndex = app::kNoFacePoint;
    float m_touchedX = 0, m_touchedY = 0;
    bool m_doubleTouching = false;
};
