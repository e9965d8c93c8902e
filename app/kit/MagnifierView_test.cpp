#include "app/kit/MagnifierView.h"

#include "os/graphics/BitmapContext.h"
#include "os/ui/ImageView.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using os::test::Rgba;

constexpr Rgba kRed{220, 30, 30, 255}, kGreen{30, 200, 60, 255}, kBlue{40, 60, 220, 255}, kYellow{230, 210, 40, 255};
constexpr Rgba kBlack{0, 0, 0, 255};

// A 320 x 480 picture in four colours meeting at `corner`.
std::shared_ptr<os::Image> quadrants(os::Point corner)
{
    auto context = os::BitmapContext::create(320, 480, os::PixelFormat::BGRA, os::Origin::TopLeft);
    auto fill = [&](double x, double y, double w, double h, Rgba c) {
        context->fillRect({x, y, w, h}, {c.r / 255.0, c.g / 255.0, c.b / 255.0, 1});
    };
    fill(0, 0, corner.x, corner.y, kRed);
    fill(corner.x, 0, 320 - corner.x, corner.y, kGreen);
    fill(0, corner.y, corner.x, 480 - corner.y, kBlue);
    fill(corner.x, corner.y, 320 - corner.x, 480 - corner.y, kYellow);
    return context->makeImage();
}

// The loupe over an otherwise black screen; the photo it copies is a view
// of its own, not on the screen, so what shows is the loupe alone.
class MagnifierTest : public os::test::UiTest {
protected:
    MagnifierTest()
    {
        photoView = std::make_shared<os::ImageView>(quadrants({160, 240}));
        base = std::make_shared<os::View>(os::screenBounds());
        base->addSubview(photoView);
        loupe = std::make_shared<MagnifierView>(os::screenBounds());
        loupe->setViewRef(base);
        window().setBackgroundColor(os::Paint::black());
        window().addSubview(loupe);
    }

    std::shared_ptr<os::Image> showAt(os::Point point, int index, os::Point tangent = {1, 0})
    {
        loupe->setTouchPoint(point);
        loupe->setPartsIndex(index);
        loupe->setTangent(float(tangent.x), float(tangent.y));
        loupe->setNeedsDisplay();
        return driver.screenshot();
    }

    std::shared_ptr<os::ImageView> photoView;
    std::shared_ptr<os::View> base;
    std::shared_ptr<MagnifierView> loupe;
};

// The photo around the point shows 70.5 points higher, inside the round
// mask, at its own scale; around the mask the screen is untouched.
TEST_F(MagnifierTest, ShowsThePhotoAroundThePointAboveIt)
{
    auto shot = showAt({160, 240}, 1);
    struct Sample {
        int x, y;
        Rgba expected;
    } samples[] = {
        {120, 140, kRed},    // photo (120, 210.5)
        {200, 140, kGreen},  // photo (200, 210.5)
        {120, 200, kBlue},   // photo (120, 270.5)
        {200, 200, kYellow}, // photo (200, 270.5)
        {92, 101, kBlack},   // inside the cut-out's square, outside its circle
        {160, 260, kBlack},  // below the loupe: the finger's place
    };
    for (const Sample& s : samples)
        EXPECT_TRUE(os::test::near(os::test::pixelAt(*shot, s.x, s.y), s.expected, 3)) << s.x << "," << s.y;
    EXPECT_TRUE(os::test::matchesGolden(*shot, "loupe_eye.png", 8, "app/kit/testdata"));
}

// Index 3 takes the mouth's wide oval: 85 points to the side of the point
// still shows the photo, where the eye's circle shows nothing.
TEST_F(MagnifierTest, TheMouthLoupeIsWide)
{
    for (int index : {1, 3}) {
        auto shot = showAt({160, 240}, index);
        Rgba side = os::test::pixelAt(*shot, 160 - 85, 185); // photo (75, 255.5)
        EXPECT_TRUE(os::test::near(side, index == 3 ? kBlue : kBlack, 3)) << "index " << index;
    }
    EXPECT_TRUE(os::test::matchesGolden(*driver.screenshot(), "loupe_mouth.png", 8, "app/kit/testdata"));
}

// The eye line's angle turns the marker picture only: the photo and the
// frame stay where they were.
TEST_F(MagnifierTest, TheTangentTurnsOnlyTheMarker)
{
    auto upright = showAt({160, 240}, 2, {1, 0});
    auto turned = showAt({160, 240}, 2, {0, 1});
    bool markerTurned = false;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (os::test::pixelAt(*upright, x, y) == os::test::pixelAt(*turned, x, y))
                continue;
            markerTurned = true;
            ASSERT_LT(std::hypot(x - 160, y - 174), 45) << "changed away from the marker at " << x << "," << y;
        }
    }
    EXPECT_TRUE(markerTurned);
}

// Near the top edge most of the lifted picture is off the screen; what is
// left is still the photo in its place.
TEST_F(MagnifierTest, APointNearTheTopEdgeShowsWhatFits)
{
    photoView->setImage(quadrants({160, 60}));
    loupe->updateImage();
    auto shot = showAt({160, 30}, 1);
    EXPECT_TRUE(os::test::near(os::test::pixelAt(*shot, 150, 10), kBlue, 3));   // photo (150, 80.5)
    EXPECT_TRUE(os::test::near(os::test::pixelAt(*shot, 170, 10), kYellow, 3)); // photo (170, 80.5)
    EXPECT_TRUE(os::test::near(os::test::pixelAt(*shot, 160, 100), kBlack, 3));
}

// Redrawing uses the snapshot; only updateImage copies the photo again.
TEST_F(MagnifierTest, ThePhotoIsCopiedOnlyOnRequest)
{
    EXPECT_TRUE(os::test::near(os::test::pixelAt(*showAt({160, 240}, 1), 120, 140), kRed, 3));
    photoView->setImage(quadrants({0, 0})); // all yellow now
    EXPECT_TRUE(os::test::near(os::test::pixelAt(*showAt({161, 240}, 1), 120, 140), kRed, 3));
    loupe->updateImage();
    EXPECT_TRUE(os::test::near(os::test::pixelAt(*showAt({161, 240}, 1), 120, 140), kYellow, 3));
}

}
