#pragma once

// The point editor's three markers (right eye, left eye, mouth) over the
// photo and the points they stand for, normalised to the photo square (y
// up). The markers turn with the line between the eyes; the points keep to
// the rules that make them a face (face_points.h). Each change of that
// line's direction goes to onTangent too (the loupe turns likewise). A part
// the point editor holds. Main thread.

#include "app/screens/face_points.h"

#include "os/ui/ImageView.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

class EditMarkers {
public:
    // The unit vector from the left eye to the right eye (y up).
    std::function<void(float cosine, float sine)> onTangent;

    // Puts new markers on `screen` for `points`, over a photo square of
    // side `side`.
    void load(os::View& screen, const app::FacePoints& points, float side);
    // The points of a photo zoomed to `zoomed` and then moved by (dX, dY)
    // (normalised), within the bounds.
    void followPhoto(const app::FacePoints& zoomed, float dX, float dY);

    // Notes the points when a touch begins.
    void recordAtTouchBegan() { m_touchBeganPoints = m_points; }
    // The marker at `index` where the touch began, moved by (dX, dY).
    void moveMarker(int index, float dX, float dY);
    // The points where the touch began, moved with the photo by (dX, dY).
    void moveWithPhoto(float dX, float dY);

    // The marker under a normalised position (app::kRightEye ...), or
    // app::kNoFacePoint.
    int touchedViewIndex(float x, float y) const;
    // A normalised position less the centre of marker `index`, in points.
    std::optional<os::Point> getTouchedOffsetFromCenterOfIndex(int index, float x, float y) const;

    // Turns the markers along the line between the eyes.
    void recalcAngle();
    // Puts the markers on their points.
    void redrawParts();
    // Reports the points as they are now.
    void updateParams();

    const app::FacePoints& points() const { return m_points; }
    // The points last reported.
    app::FacePoints reported() const;
    float eyeSize() const { return m_eyeSize; }
    float mouthSize() const { return m_mouSize; }
    float tangentX() const { return m_ETx; }
    float tangentY() const { return m_ETy; }
    // 1 right eye, 2 left eye, 3 mouth.
    std::shared_ptr<os::ImageView> markerView(int index) const;

private:
    os::Point markerCenter(int index) const;
    float touchedDist(float x, float y, float pointX, float pointY) const;

    os::View* m_screen = nullptr;
    float m_side = 0;
    std::array<std::shared_ptr<os::ImageView>, 3> m_markers;
    app::FacePoints m_points;
    app::FacePoints m_touchBeganPoints;
    std::array<float, 8> m_params{};
    float m_eyeSize = 0, m_mouSize = 0;
    float m_ETx = 1, m_ETy = 0;
};
