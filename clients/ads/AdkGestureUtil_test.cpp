/*
 * Checks the class-chain text and the view-tree walk on views built in memory. The chain cases
 * form a table of view, cut length and expected text, compared one by one. The walk test builds a
 * small tree under the window, walks it from its root with three different stop names, then once
 * more from the key window. Expected records come from one helper, so a change to a record's keys
 * has one place to follow here.
 */
#include "clients/ads/AdkGestureUtil.h"

#include "clients/ads/signal_routines.h"

#include "os/ui/Label.h"
#include "os/ui/PanelButton.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

namespace os::test {
namespace {

// An application's own view class with a long name, below a platform one.
class ApplicationsOwnViewWhoseTypeNameIsLongEnoughToMakeTheClassChainPassTheCut : public Label { };

TEST(AdkGestureUtil, ClassChains)
{
    const Label label;
    const PanelButton button({}, "OK", PanelButton::Kind::Plain);
    const View view;
    const ApplicationsOwnViewWhoseTypeNameIsLongEnoughToMakeTheClassChainPassTheCut own;
    // This name is 106 characters and the whole chain 139, so the cut at 128 drops the last 11
    // characters.
    const std::string ownName =
        "os::test::(anonymous namespace)::ApplicationsOwnViewWhoseTypeNameIsLongEnoughToMakeTheClassChainPassTheCut";
    struct Case {
        const View* view;
        size_t maxSize;
        std::string chain;
    };
    // With a limit of 20, "os::PanelButton:" takes 16 characters and leaves four, so the text ends
    // in a bare "os::".
    const Case cases[] = {
        {&view, 128, "os::View:os::Responder"},
        {&label, 128, "os::Label:os::View:os::Responder"},
        {&button, 128, "os::PanelButton:os::Button:os::Control:os::View:os::Responder"},
        {&button, 20, "os::PanelButton:os::"},
        {&own, 1000, ownName + ":os::Label:os::View:os::Responder"},
        {&own, 128, (ownName + ":os::Label:os::View:os::Responder").substr(0, 128)},
        {nullptr, 128, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdkGestureUtil::viewInheritenceHierarchy(c.view, c.maxSize), c.chain);
}

Dictionary record(const std::string& name, Rect frame)
{
    return {{"ViewName", name}, {"x", frame.origin.x}, {"y", frame.origin.y}, {"w", frame.size.width},
        {"h", frame.size.height}};
}

class AdkGestureUtilWalk : public UiTest { };

TEST_F(AdkGestureUtilWalk, VisibleViewsInWindowCoordinates)
{
    const std::string viewName = "os::View:os::Responder";
    const std::string labelName = "os::Label:os::View:os::Responder";
    auto root = std::make_shared<View>(Rect{10, 20, 300, 200});
    window().addSubview(root);
    auto inner = std::make_shared<View>(Rect{30, 40, 100, 50});
    root->addSubview(inner);
    auto label = std::make_shared<Label>(Rect{5, 6, 10, 10});
    inner->addSubview(label);
    label->addSubview(std::make_shared<View>(Rect{1, 1, 2, 2}));
    // The hidden view has a child that is not hidden itself, which shows that the whole branch is
    // skipped.
    auto hidden = std::make_shared<View>(Rect{0, 0, 10, 10});
    hidden->setHidden(true);
    hidden->addSubview(std::make_shared<View>(Rect{1, 1, 2, 2}));
    root->addSubview(hidden);
    auto last = std::make_shared<View>(Rect{200, 100, 20, 20});
    root->addSubview(last);

    // Frames are relative to the superview, so origins add up on the way down: the label is at x
    // 10 + 30 + 5 = 45 and y 20 + 40 + 6 = 66.
    const Array all{record(viewName, {10, 20, 300, 200}), record(viewName, {40, 60, 100, 50}),
        record(labelName, {45, 66, 10, 10}), record(viewName, {46, 67, 2, 2}), record(viewName, {210, 120, 20, 20})};
    EXPECT_EQ(AdkGestureUtil::walkViews(*root, "os::ImageView:os::View:os::Responder"), all);
    // A view of the stop name is listed, what is below it is not.
    EXPECT_EQ(AdkGestureUtil::walkViews(*root, labelName), (Array{all[0], all[1], all[2], all[4]}));
    // The stop name applies to the starting view too, so one record is left.
    EXPECT_EQ(AdkGestureUtil::walkViews(*root, viewName), Array{all[0]});

    // From the key window, the window first.
    Array fromWindow = walkKeyWindowViews("");
    ASSERT_FALSE(fromWindow.empty());
    EXPECT_EQ(fromWindow.front().asDictionary().get("ViewName")->asString().rfind("os::Window:os::View", 0), 0u);
    // The window also has views of its own, so the label's record is searched for instead of
    // comparing whole arrays.
    EXPECT_NE(std::find(fromWindow.begin(), fromWindow.end(), all[2]), fromWindow.end());
}

}
}
