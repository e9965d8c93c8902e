#pragma once

// The re-create screen's markers: the right-eye, left-eye and mouth markers
// over the photo, where the points lie on it and where they show as the
// photo scrolls, the drag of a marker with the loupe over it, and the point
// editor's rules that keep them a face. Positions are in points: content
// positions are where the points lie on the photo as it was placed at
// first, display positions where they show now (content minus the scroll).
// A part the re-create screen holds. Main thread.

#include "app/kit/MagnifierView.h"
#include "app/screens/face_points.h"

#include "os/ui/ImageView.h"
#include "os/ui/Touch.h"

#include <array>
#include <memory>

struct RecreateParams;

// The photo square's part hidden on each side of the 320-point-wide screen
// when the photo is at its first place.
double recreatePhotoHiddenSide();

class RecreateMarkers {
public:
    // Takes the points (right eye x, y, left eye x, y, mouth x, y,
    // normalised), brought inside the screen's margins as the point editor
    // brings them in when it opens; the photo is at its first place.
    void setPoints(const std::array<float, 6>& points);
    // New markers on `screen` at the points, the photo at its first place.
    void show(os::View& screen);

    // The photo starts to move, or has moved to `offset` from its first
    // place: the markers travel with it and stop at the margins.
    void photoStartsMoving() { m_scrollStart = m_content; }
    void photoMoved(float offsetX, float offsetY);

    // A touch on a marker of `screen`, whose loupe magnifies `photo`; false
    // when none of the touches is on a marker.
    bool touchBegan(const os::TouchSet& touches, os::View& screen, const std::shared_ptr<os::View>& photo);
    bool touchMoved(const os::TouchSet& touches, os::View& screen, const std::shared_ptr<os::View>& photo);
    bool touchEnded(const os::TouchSet& touches);

    // The photo's displacement as a fraction of the screen height and the
    // points in it.
    RecreateParams doneValues() const;
    // Tag 0 right eye, 1 left eye, 2 mouth.
    std::shared_ptr<os::ImageView> markerView(int tag) const;
    const std::shared_ptr<MagnifierView>& loupe() const { return m_loupe; }

private:
    app::FacePoints contentFromParams(const app::FacePoints& points) const;
    app::FacePoints paramsFromContent(const app::FacePoints& content) const;
    // Takes the points the rules changed from `limited` (normalised, as
    // displayed), leaving the others as they are.
    void takeLimited(const app::FacePoints& shown, const app::FacePoints& limited);
    void updatePartsPosition();
    // The marker a touch of the set is on (its tag), or -1.
    int touchedMarker(const os::TouchSet& touches, const os::Touch** touch) const;
    void activateLoupe(os::View& screen, const std::shared_ptr<os::View>& photo);
    // The loupe over the marker's centre.
    void showLoupe(int tag);

    // The photo's scroll from its first place.
    float m_offsetX = 0, m_offsetY = 0;
    // The markers: right eye, left eye, mouth (tags 0, 1, 2).
    std::array<std::shared_ptr<os::ImageView>, 3> m_markers;
    // Content and display positions.
    app::FacePoints m_content, m_display;
    // Content positions when the touch on a marker began, and when the
    // photo last started to move.
    app::FacePoints m_touchStart, m_scrollStart;
    float m_eyeSize = 64, m_mouSize = 64;
    float m_touchedX = 0, m_touchedY = 0;
    std::shared_ptr<MagnifierView> m_loupe;
};
