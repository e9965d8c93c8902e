#include "app/screens/EditViewController.h"
#include "app/screens/edit_test_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using edit_test::astronautPhoto;
using edit_test::astronautPoints;

class EditScreenTest : public edit_test::EditingScreenTest, public EditViewControllerDelegate {
protected:
    EditScreenTest()
    {
        screen = std::make_shared<EditViewController>();
        window().addSubview(screen->view());
        screen->setDelegate(this);
    }
    ~EditScreenTest() override { screen->view()->removeFromSuperview(); }

    void load(std::optional<std::array<float, 6>> points, int mode = 0)
    {
        screen->setImage(astronautPhoto(), points, mode);
        driver.settle();
    }
    os::Point markerCenter(int index) const { return screen->markers().markerView(index)->center(); }
    // The photo's pixel (512 x 512, y down) that shows at a point of the screen.
    os::Point photoPixelAt(os::Point point) const
    {
        os::Point inPhoto = screen->photo().imageView()->convertPoint(point, nullptr);
        return {inPhoto.x * 512 / 480, inPhoto.y * 512 / 480};
    }

    void editViewControllerDidCancel() override { messages.push_back("cancel"); }
    void editViewControllerDidCancelNext() override { messages.push_back("cancel next"); }
    void editViewControllerDone() override { messages.push_back("done"); }
    void editViewControllerRefresh() override { messages.push_back("refresh"); }

    std::shared_ptr<EditViewController> screen;
};

void expectPoint(os::Point actual, os::Point expected, double tolerance = 1e-3)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// Without points the user places them from the defaults; the mode is never
// read. getParams reports the side of the photo square whatever happened.
TEST_F(EditScreenTest, WithoutPointsTheMarkersStartAtTheDefaults)
{
    for (int mode : {0, 1}) {
        load(std::nullopt, mode);
        EXPECT_EQ(screen->getParams(), (EditorParams{app::FacePoints{}, 0, 0, 0, 1, 480}));
        expectPoint(markerCenter(1), {208, 192});
        expectPoint(markerCenter(2), {112, 192});
        expectPoint(markerCenter(3), {160, 288});
    }
}

// A small face is zoomed up until the eyes are 0.18 apart (86.4 points)
// and moved into the frame; the markers then lie on the photo's own eyes.
TEST_F(EditScreenTest, ASmallFaceIsZoomedAndFramed)
{
    struct Case {
        float gap, zoom;
    } cases[] = {{0.2f, 1}, {0.09f, 2}, {0.005f, 18}};
    for (const Case& c : cases) {
        load(std::array<float, 6>{0.5f + c.gap / 2, 0.6f, 0.5f - c.gap / 2, 0.6f, 0.5f, 0.5f});
        const EditorParams params = screen->getParams();
        EXPECT_NEAR(params.zoom, c.zoom, 1e-5) << "eyes " << c.gap << " apart";
        EXPECT_EQ(params.side, 480);
        EXPECT_EQ(screen->photo().imageView()->transform().a, params.zoom);
        EXPECT_NEAR(markerCenter(1).x - markerCenter(2).x, c.gap * c.zoom * 480, 0.01);
    }

    load(astronautPoints(), 1);
    const os::Point expected[] = {
        edit_test::kAstronautRightEye, edit_test::kAstronautLeftEye, edit_test::kAstronautMouth};
    for (int index : {1, 2, 3})
        expectPoint(photoPixelAt(markerCenter(index)), expected[index - 1], 0.05);
    EXPECT_GT(screen->photo().imageZoom(), 2);
    EXPECT_TRUE(looksLike("edit_astronaut.png"));
}

// Dragging the left eye right past the right eye pushes the right eye to
// the screen's bound; the left eye and the mouth follow from there.
TEST_F(EditScreenTest, DraggingTheLeftEyePastTheRightEye)
{
    load(std::nullopt);
    driver.drag(markerCenter(2), {0.7 * 480 - 80, 192});
    const app::FacePoints points = screen->getParams().points;
    EXPECT_FLOAT_EQ(points.REyeX, 0.73333335f);
    EXPECT_FLOAT_EQ(points.LEyeX, 0.58333335f);
    EXPECT_FLOAT_EQ(points.MouX, 0.63333335f);
    EXPECT_EQ(points.REyeY, 0.6f);
    expectPoint(markerCenter(1), {272, 192});
    expectPoint(markerCenter(2), {200, 192});
    expectPoint(markerCenter(3), {224, 288});
    EXPECT_FALSE(screen->touches().loupe()->superview()) << "the loupe goes when the finger lifts";
}

// One finger off the markers drags the photo; the markers travel with it
// until a bound stops them. At zoom 1 the photo moves 80 points sideways and
// not at all up or down.
TEST_F(EditScreenTest, OneFingerOffTheMarkersDragsThePhotoAndTheMarkers)
{
    load(std::nullopt);
    driver.drag({60, 380}, {260, 300});
    EXPECT_EQ(screen->photo().imageOffset(), (os::Point{80, 0}));
    expectPoint(markerCenter(1), {272, 192}); // stopped at the bound
    expectPoint(markerCenter(2), {192, 192});
    expectPoint(markerCenter(3), {240, 288});
    EXPECT_EQ(screen->photo().imageView()->transform(), (os::AffineTransform{1, 0, 0, 1, 80, 0}));
}

// Two fingers turn, zoom and move the photo under markers that stay; a
// pinch never takes the zoom below 1, and fingers that start together give
// no NaN.
TEST_F(EditScreenTest, TwoFingersTurnAndZoomThePhotoUnderTheMarkers)
{
    load(std::nullopt);
    app::FacePoints before = screen->markers().points();
    os::Point centers[] = {markerCenter(1), markerCenter(2), markerCenter(3)};

    // A quarter turn clockwise while the fingers spread to four times their distance.
    driver.twoFingerDrag({130, 360}, {190, 360}, {160, 240}, {160, 480});
    EXPECT_NEAR(screen->photo().rotationAngle(), std::numbers::pi / 2, 1e-4);
    EXPECT_GT(screen->photo().imageZoom(), 3.9);
    EXPECT_EQ(screen->markers().points(), before);
    for (int index : {1, 2, 3})
        EXPECT_EQ(markerCenter(index), centers[index - 1]);

    load(std::nullopt);
    driver.twoFingerDrag({100, 360}, {220, 360}, {150, 360}, {170, 360});
    EXPECT_EQ(screen->photo().imageZoom(), 1.0f);
    EXPECT_EQ(screen->photo().rotationAngle(), 0.0f);

    load(std::nullopt);
    driver.twoFingerDrag({160, 360}, {160, 360}, {100, 300}, {220, 420});
    const EditorParams params = screen->getParams();
    for (float value : params.points.values())
        EXPECT_TRUE(std::isfinite(value));
    for (float value : {params.rotation, params.offsetX, params.offsetY, params.zoom})
        EXPECT_TRUE(std::isfinite(value));
    EXPECT_EQ(screen->markers().points(), before);
}

// A finger that stays after a two-finger gesture drags the photo from where
// the gesture left it: the markers do not jump by the gesture's move.
TEST_F(EditScreenTest, AFingerLeftAfterAPinchDragsOnFromThere)
{
    load(std::nullopt);
    driver.sendTouches({{0, os::TouchPhase::Began, {150, 380}}, {1, os::TouchPhase::Began, {250, 380}}});
    driver.sendTouches({{0, os::TouchPhase::Moved, {110, 380}}, {1, os::TouchPhase::Moved, {290, 380}}});
    driver.sendTouches({{0, os::TouchPhase::Moved, {90, 380}}, {1, os::TouchPhase::Moved, {270, 380}}});
    driver.sendTouches({{1, os::TouchPhase::Ended, {270, 380}}});
    app::FacePoints afterPinch = screen->markers().points();
    EXPECT_EQ(afterPinch, app::FacePoints{});
    driver.sendTouches({{0, os::TouchPhase::Moved, {80, 380}}});
    driver.sendTouches({{0, os::TouchPhase::Ended, {80, 380}}});
    EXPECT_NEAR(screen->markers().points().REyeX, 0.6f - 10.0f / 480, 1e-5);
}

// While a marker is dragged the loupe shows, above the finger, the photo
// around the marker: the screen's photo lifted by 70.5 points.
TEST_F(EditScreenTest, TheLoupeShowsThePhotoUnderTheDraggedMarker)
{
    load(astronautPoints());
    auto photoOnly = screen->photo().imageView()->superview()->superview()->snapshotImage();
    os::Point eye = markerCenter(1);
    driver.sendTouches({{0, os::TouchPhase::Began, eye}});
    for (int step = 1; step <= 4; ++step)
        driver.sendTouches({{0, os::TouchPhase::Moved, {eye.x - 3 * step, eye.y + 2 * step}}});
    ASSERT_TRUE(screen->touches().loupe() && screen->touches().loupe()->superview());
    os::Point p = screen->touches().loupe()->touchPoint();
    expectPoint(p, markerCenter(1));
    auto shot = driver.screenshot();
    EXPECT_TRUE(os::test::matchesGolden(*shot, "edit_loupe_drag.png", 8, "app/screens/testdata"));
    // Around the marker picture, inside the loupe's circle.
    for (os::Point d : {os::Point{-50, 0}, {50, 0}, {0, -45}, {0, 45}, {-35, -35}, {35, 35}}) {
        int x = int(p.x + d.x), y = int(std::floor(p.y + d.y - 70.5));
        auto a = os::test::pixelAt(*photoOnly, x, y + 70), b = os::test::pixelAt(*photoOnly, x, y + 71);
        os::test::Rgba expected{(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2, 255};
        EXPECT_TRUE(os::test::near(os::test::pixelAt(*shot, x, y), expected, 6)) << d.x << "," << d.y;
    }
    driver.sendTouches({{0, os::TouchPhase::Ended, {eye.x - 12, eye.y + 8}}});
    EXPECT_FALSE(screen->touches().loupe()->superview());
}

// Back tells the owner at once and again when the screen has slid out;
// done tells it once, however often it is pressed.
TEST_F(EditScreenTest, TheButtonsTellTheOwner)
{
    load(std::nullopt);
    driver.tap({37, 22});
    EXPECT_EQ(messages, std::vector<std::string>{"cancel"});
    driver.advance(0.3);
    EXPECT_EQ(messages, (std::vector<std::string>{"cancel", "cancel next"}));
    EXPECT_EQ(screen->view()->frame().x(), 320);

    messages.clear();
    screen = std::make_shared<EditViewController>();
    window().addSubview(screen->view());
    screen->setDelegate(this);
    load(std::nullopt);
    driver.tap({283, 453});
    driver.tap({283, 453});
    EXPECT_EQ(messages, std::vector<std::string>{"done"});
}

}
