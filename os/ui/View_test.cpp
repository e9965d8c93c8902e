#include "os/ui/View.h"

#include "os/ui/ImageView.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

#include <numbers>

namespace os {
namespace {

using test::near;
using test::pixelAt;
using test::Rgba;

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};
constexpr Color kGreen{0, 1, 0, 1};

void expectRect(Rect actual, Rect expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

TEST(View, FrameBoundsCentreAndTransformAgree)
{
    View view({10, 20, 100, 50});
    expectRect(view.bounds(), {0, 0, 100, 50});
    EXPECT_EQ(view.center(), (Point{60, 45}));

    // A quarter turn: the frame is the turned box around the same centre.
    view.setTransform(AffineTransform::rotation(std::numbers::pi / 2));
    expectRect(view.frame(), {35, -5, 50, 100});
    // Setting the frame of a turned view keeps the turn and finds the bounds.
    view.setFrame({0, 0, 20, 60});
    expectRect(view.bounds(), {0, 0, 60, 20});
    expectRect(view.frame(), {0, 0, 20, 60});

    // A translating transform moves the frame, not the centre.
    View moved({0, 0, 10, 10});
    moved.setTransform(AffineTransform::translation(5, 7));
    expectRect(moved.frame(), {5, 7, 10, 10});
    EXPECT_EQ(moved.center(), (Point{5, 5}));
}

TEST(View, ConvertsPointsThroughTransformsAndScrolledBounds)
{
    auto root = std::make_shared<View>(Rect{0, 0, 320, 480});
    auto parent = std::make_shared<View>(Rect{100, 100, 100, 100});
    auto child = std::make_shared<View>(Rect{10, 20, 30, 40});
    root->addSubview(parent);
    parent->addSubview(child);
    EXPECT_EQ(child->convertPointToView({0, 0}, root.get()), (Point{110, 120}));

    // Scrolling the parent (its bounds origin) moves the child the other way.
    parent->setBounds({5, 5, 100, 100});
    EXPECT_EQ(child->convertPointToView({0, 0}, root.get()), (Point{105, 115}));

    // A half turn of the parent about its centre (150, 150).
    parent->setBounds({0, 0, 100, 100});
    parent->setTransform(AffineTransform::rotation(std::numbers::pi));
    Point p = child->convertPointToView({0, 0}, root.get());
    EXPECT_NEAR(p.x, 190, 1e-9);
    EXPECT_NEAR(p.y, 180, 1e-9);
    Point back = child->convertPoint(p, root.get());
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
}

TEST(View, TreeOperationsKeepOrderAndOneSuperview)
{
    auto root = std::make_shared<View>();
    auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
    root->addSubview(a);
    root->addSubview(b);
    root->insertSubviewBelow(c, a.get());
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{c, a, b}));
    root->insertSubviewAbove(c, b.get());
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{a, b, c}));
    root->bringSubviewToFront(a.get());
    root->sendSubviewToBack(c.get());
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{c, b, a}));

    // Adding to another view takes the view from its old superview.
    auto other = std::make_shared<View>();
    other->addSubview(b);
    EXPECT_EQ(root->subviews().size(), 2u);
    EXPECT_EQ(b->superview(), other.get());
    // A view cannot take its own ancestor.
    b->addSubview(other);
    EXPECT_EQ(other->superview(), nullptr);

    b->setTag(7);
    EXPECT_EQ(other->viewWithTag(7), b.get());
    b->removeFromSuperview();
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_TRUE(other->subviews().empty());
}

TEST(View, HitTestingSkipsHiddenTransparentAndNonInteractiveViews)
{
    auto root = std::make_shared<View>(Rect{0, 0, 320, 480});
    auto under = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto over = std::make_shared<View>(Rect{0, 0, 100, 100});
    root->addSubview(under);
    root->addSubview(over);
    struct Case {
        const char* name;
        std::function<void()> change;
        View* expected;
    };
    Case cases[] = {
        {"topmost", [] {}, over.get()},
        {"hidden", [&] { over->setHidden(true); }, under.get()},
        {"transparent", [&] { over->setAlpha(0); }, under.get()},
        {"no interaction", [&] { over->setUserInteractionEnabled(false); }, under.get()},
        {"outside the parent",
            [&] {
                over->setFrame({150, 150, 10, 10});
            },
            under.get()},
    };
    for (auto& c : cases) {
        over->setHidden(false);
        over->setAlpha(1);
        over->setUserInteractionEnabled(true);
        over->setFrame({0, 0, 100, 100});
        c.change();
        EXPECT_EQ(root->hitTest({50, 50}, nullptr), c.expected) << c.name;
    }
    // A subview sticking out of its parent is not hit outside the parent.
    auto parent = std::make_shared<View>(Rect{200, 200, 50, 50});
    auto sticking = std::make_shared<View>(Rect{40, 40, 50, 50});
    root->addSubview(parent);
    parent->addSubview(sticking);
    EXPECT_EQ(root->hitTest({245, 245}, nullptr), sticking.get());
    EXPECT_EQ(root->hitTest({260, 260}, nullptr), root.get());
}

TEST(View, ContentModesPlaceContentInTheBounds)
{
    Rect bounds{0, 0, 100, 50};
    Size content{20, 20};
    expectRect(contentRect(ContentMode::ScaleToFill, content, bounds), bounds);
    expectRect(contentRect(ContentMode::ScaleAspectFit, content, bounds), {25, 0, 50, 50});
    expectRect(contentRect(ContentMode::ScaleAspectFill, content, bounds), {0, -25, 100, 100});
    expectRect(contentRect(ContentMode::Center, content, bounds), {40, 15, 20, 20});
}

using ViewRendering = test::UiTest;

TEST_F(ViewRendering, DrawsBackgroundsAlphaClippingAndTransforms)
{
    auto back = addView({0, 0, 320, 480}, kBlue);
    auto faded = addView({10, 10, 50, 50}, kRed);
    faded->setAlpha(0.5);
    auto clipping = addView({100, 10, 50, 50}, kGreen);
    clipping->setClipsToBounds(true);
    auto inner = std::make_shared<View>(Rect{25, 25, 100, 100});
    inner->setBackgroundColor(kRed);
    clipping->addSubview(inner);
    auto turned = addView({200, 200, 40, 40}, kRed);
    turned->setTransform(AffineTransform::rotation(std::numbers::pi / 4));
    auto hidden = addView({0, 300, 50, 50}, kGreen);
    hidden->setHidden(true);

    auto shot = driver.screenshot();
    EXPECT_TRUE(near(pixelAt(*shot, 30, 30), {127, 0, 128, 255})); // red at half over blue
    EXPECT_EQ(pixelAt(*shot, 140, 50), (Rgba{255, 0, 0, 255}));    // inner, inside the clip
    EXPECT_EQ(pixelAt(*shot, 160, 70), (Rgba{0, 0, 255, 255}));    // inner, clipped away
    EXPECT_EQ(pixelAt(*shot, 220, 193), (Rgba{255, 0, 0, 255}));   // the turned square's top corner
    EXPECT_EQ(pixelAt(*shot, 202, 202), (Rgba{0, 0, 255, 255}));   // its unturned corner is empty
    EXPECT_EQ(pixelAt(*shot, 25, 325), (Rgba{0, 0, 255, 255}));    // hidden
}

TEST_F(ViewRendering, PatternBackgroundsTileFromTheTopLeftCorner)
{
    auto tile = test::testImage(8, 8, kRed);
    auto view = addView({20, 20, 64, 32}, kBlue);
    view->setBackgroundColor(Paint::pattern(tile));
    auto shot = driver.screenshot();
    for (int tx = 0; tx < 8; ++tx)
        EXPECT_EQ(pixelAt(*shot, 20 + tx * 8 + 7, 20), pixelAt(*tile, 7, 0)) << tx;
    EXPECT_EQ(pixelAt(*shot, 20 + 8, 20 + 8), pixelAt(*tile, 0, 0));
    EXPECT_EQ(pixelAt(*shot, 90, 30), (Rgba{0, 0, 0, 255})); // outside: the black window
}

// A view under a turned parent is hit where it is drawn, not where it would
// be without the turn.
TEST_F(ViewRendering, AViewUnderARotatedParentIsHitWhereItIsDrawn)
{
    auto parent = addView({60, 140, 200, 200}, {0.2, 0.2, 0.2, 1});
    parent->setTransform(AffineTransform::rotation(std::numbers::pi / 3));
    auto child = std::make_shared<View>(Rect{130, 20, 50, 30});
    child->setBackgroundColor(kRed);
    parent->addSubview(child);

    auto shot = driver.screenshot();
    // Find the drawn child: the middle of its red pixels.
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 320; ++x)
            if (pixelAt(*shot, x, y) == Rgba{255, 0, 0, 255}) {
                sx += x;
                sy += y;
                ++n;
            }
    ASSERT_GT(n, 1000);
    Point drawn{sx / n, sy / n};
    EXPECT_EQ(window().hitTest(drawn, nullptr), child.get());
    // Where the child would lie without the turn is parent, not child.
    Point unturned{60 + 155, 140 + 35};
    EXPECT_NE(window().hitTest(unturned, nullptr), child.get());
}

TEST_F(ViewRendering, OnlyTheChangedPartOfTheScreenIsRedrawn)
{
    auto a = addView({0, 0, 50, 50}, kRed);
    auto b = addView({200, 300, 50, 50}, kBlue);
    window().composite();
    EXPECT_TRUE(window().composite().isEmpty()); // nothing changed: nothing drawn

    b->setBackgroundColor(kGreen);
    Rect drawn = window().composite();
    expectRect(drawn, {200, 300, 50, 50});

    // A move redraws where the view was and where it is.
    a->setFrame({10, 0, 50, 50});
    expectRect(window().composite(), {0, 0, 60, 50});
    // An empty change (same frame) draws nothing.
    a->setFrame({10, 0, 50, 50});
    EXPECT_TRUE(window().composite().isEmpty());
}

TEST_F(ViewRendering, SnapshotsRenderTheViewAtItsOrigin)
{
    auto holder = addView({100, 100, 60, 40}, kBlue);
    auto spot = std::make_shared<View>(Rect{10, 10, 10, 10});
    spot->setBackgroundColor(kRed);
    holder->addSubview(spot);
    auto image = holder->snapshotImage(2.0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 120);
    EXPECT_EQ(image->scale(), 2.0);
    EXPECT_EQ(pixelAt(*image, 30, 30), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(*image, 5, 5), (Rgba{0, 0, 255, 255}));
}

// A view that draws its own content: the picture is kept until asked again.
class CountingView : public View {
public:
    using View::View;
    int draws = 0;
    void drawRect(BitmapContext& context, Rect) override
    {
        ++draws;
        context.fillRect({0, 0, 10, 10}, kGreen);
    }
};

TEST_F(ViewRendering, DrawRectRunsOnlyWhenTheContentIsAskedFor)
{
    auto view = std::make_shared<CountingView>(Rect{0, 0, 40, 40});
    window().addSubview(view);
    driver.screenshot();
    view->setFrame({20, 20, 40, 40}); // moving keeps the picture
    auto shot = driver.screenshot();
    EXPECT_EQ(view->draws, 1);
    EXPECT_EQ(pixelAt(*shot, 25, 25), (Rgba{0, 255, 0, 255}));
    view->setNeedsDisplay();
    driver.screenshot();
    EXPECT_EQ(view->draws, 2);
}

} // namespace
} // namespace os
