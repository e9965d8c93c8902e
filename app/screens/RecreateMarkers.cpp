#include "app/screens/RecreateMarkers.h"

#include "app/screens/ZuTModViewController.h"
#include "app/state/shared_state.h"

double recreatePhotoHiddenSide()
{
    return (screenHeight - 320) / 2;
}

namespace {

constexpr float kMarkerSide = 64;

float asFloat(double value)
{
    return static_cast<float>(value);
}

double hiddenSide()
{
    return recreatePhotoHiddenSide();
}

const char* markerImageName(int tag)
{
    return tag == 2 ? "mouth.png" : "eye.png";
}

// Normalised points to positions in points and back.
float param2disp_x(float x)
{
    return asFloat(double(asFloat(screenHeight) * x) - hiddenSide());
}

float param2disp_y(float y)
{
    return asFloat(screenHeight) - asFloat(screenHeight) * y;
}

float disp2param_x(float x)
{
    return asFloat((x + hiddenSide()) / screenHeight);
}

float disp2param_y(float y)
{
    return asFloat((screenHeight - y) / screenHeight);
}

}

// ---- coordinates ------------------------------------------------------------

app::FacePoints RecreateMarkers::contentFromParams(const app::FacePoints& p) const
{
    return {param2disp_x(p.REyeX) + m_offsetX, param2disp_y(p.REyeY) + m_offsetY, param2disp_x(p.LEyeX) + m_offsetX,
        param2disp_y(p.LEyeY) + m_offsetY, param2disp_x(p.MouX) + m_offsetX, param2disp_y(p.MouY) + m_offsetY};
}

app::FacePoints RecreateMarkers::paramsFromContent(const app::FacePoints& c) const
{
    return {disp2param_x(c.REyeX - m_offsetX), disp2param_y(c.REyeY - m_offsetY), disp2param_x(c.LEyeX - m_offsetX),
        disp2param_y(c.LEyeY - m_offsetY), disp2param_x(c.MouX - m_offsetX), disp2param_y(c.MouY - m_offsetY)};
}

void RecreateMarkers::takeLimited(const app::FacePoints& shown, const app::FacePoints& limited)
{
    app::FacePoints limitedContent = contentFromParams(limited);
    for (int index : {app::kRightEye, app::kLeftEye, app::kMouth}) {
        os::Point before = app::facePoint(shown, index), after = app::facePoint(limited, index);
        os::Point content = app::facePoint(limitedContent, index);
        os::Point kept = app::facePoint(m_content, index);
        app::setFacePoint(m_content, index, asFloat(before.x == after.x ? kept.x : content.x),
            asFloat(before.y == after.y ? kept.y : content.y));
    }
}

// ---- placing ----------------------------------------------------------------

void RecreateMarkers::setPoints(const std::array<float, 6>& points)
{
    m_offsetX = m_offsetY = 0;
    app::FacePoints limited = app::FacePoints::fromValues(points);
    app::limitall(limited);
    m_content = contentFromParams(limited);
    m_scrollStart = m_content;
}

void RecreateMarkers::show(os::View& screen)
{
    m_offsetX = m_offsetY = 0;
    m_eyeSize = m_mouSize = kMarkerSide;
    for (int tag = 0; tag < 3; ++tag) {
        auto& marker = m_markers[tag];
        if (marker)
            marker->removeFromSuperview();
        marker = std::make_shared<os::ImageView>(os::Image::named(markerImageName(tag)));
        marker->setContentMode(os::ContentMode::Center);
        marker->setTag(tag);
        marker->setUserInteractionEnabled(true);
        screen.addSubview(marker);
    }
    updatePartsPosition();
}

void RecreateMarkers::photoMoved(float offsetX, float offsetY)
{
    m_offsetX = offsetX;
    m_offsetY = offsetY;
    if (!m_markers[0])
        return;
    app::FacePoints shown = paramsFromContent(m_scrollStart);
    app::FacePoints limited = shown;
    app::movePointsWithPhoto(limited, shown, 0, 0);
    m_content = m_scrollStart;
    takeLimited(shown, limited);
    updatePartsPosition();
}

void RecreateMarkers::updatePartsPosition()
{
    m_display = m_content;
    for (int index : {app::kRightEye, app::kLeftEye, app::kMouth}) {
        os::Point c = app::facePoint(m_content, index);
        os::Point d{c.x - m_offsetX, c.y - m_offsetY};
        app::setFacePoint(m_display, index, asFloat(d.x), asFloat(d.y));
        double size = index == app::kMouth ? m_mouSize : m_eyeSize;
        if (auto& marker = m_markers[index - 1])
            marker->setFrame({d.x - size / 2, d.y - size / 2, size, size});
    }
}

std::shared_ptr<os::ImageView> RecreateMarkers::markerView(int tag) const
{
    return tag >= 0 && tag < 3 ? m_markers[tag] : nullptr;
}

RecreateParams RecreateMarkers::doneValues() const
{
    float h = asFloat(screenHeight);
    return {m_offsetX / h, m_offsetY / h, paramsFromContent(m_content)};
}

// ---- touches on the markers -------------------------------------------------

int RecreateMarkers::touchedMarker(const os::TouchSet& touches, const os::Touch** touch) const
{
    for (auto& t : touches) {
        for (int tag = 0; tag < 3; ++tag) {
            if (m_markers[tag] && t->view() == m_markers[tag].get()) {
                *touch = t.get();
                return tag;
            }
        }
    }
    return -1;
}

void RecreateMarkers::activateLoupe(os::View& screen, const std::shared_ptr<os::View>& photo)
{
    if (!m_loupe) {
        m_loupe = std::make_shared<MagnifierView>(screen.bounds());
        m_loupe->setViewRef(photo);
    }
    if (!m_loupe->superview())
        screen.addSubview(m_loupe);
    m_loupe->setEyeSize(m_eyeSize, m_mouSize);
}

void RecreateMarkers::showLoupe(int tag)
{
    m_loupe->setTouchPoint(app::facePoint(m_display, tag + 1));
    m_loupe->setPartsIndex(tag + 1);
    m_loupe->setNeedsDisplay();
}

bool RecreateMarkers::touchBegan(const os::TouchSet& touches, os::View& screen, const std::shared_ptr<os::View>& photo)
{
    const os::Touch* touch = nullptr;
    int tag = touchedMarker(touches, &touch);
    if (tag < 0)
        return false;
    os::Point location = touch->locationInView(&screen);
    m_touchedX = asFloat(location.x);
    m_touchedY = asFloat(location.y);
    os::Point c = app::facePoint(m_content, tag + 1);
    app::setFacePoint(m_touchStart, tag + 1, asFloat(c.x), asFloat(c.y));
    activateLoupe(screen, photo);
    m_loupe->updateImage();
    showLoupe(tag);
    return true;
}

bool RecreateMarkers::touchMoved(const os::TouchSet& touches, os::View& screen, const std::shared_ptr<os::View>& photo)
{
    const os::Touch* touch = nullptr;
    int tag = touchedMarker(touches, &touch);
    if (tag < 0)
        return false;
    os::Point location = touch->locationInView(&screen);
    os::Point start = app::facePoint(m_touchStart, tag + 1);
    app::setFacePoint(
        m_content, tag + 1, asFloat(start.x + (location.x - m_touchedX)), asFloat(start.y + (location.y - m_touchedY)));
    // The point editor's rules, on what the user sees and what ok reports.
    app::FacePoints shown = paramsFromContent(m_content);
    app::FacePoints limited = shown;
    app::limitPosition(limited, tag + 1);
    takeLimited(shown, limited);
    updatePartsPosition();
    activateLoupe(screen, photo);
    showLoupe(tag);
    return true;
}

bool RecreateMarkers::touchEnded(const os::TouchSet& touches)
{
    const os::Touch* touch = nullptr;
    if (touchedMarker(touches, &touch) < 0)
        return false;
    if (m_loupe) {
        m_loupe->updateImage();
        if (m_loupe->superview())
            m_loupe->removeFromSuperview();
    }
    m_scrollStart = m_content;
    return true;
}
