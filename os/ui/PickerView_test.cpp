#include "os/ui/PickerView.h"

#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

namespace os {
namespace {

// The display's five wheels: prebuilt row views, handed out by row modulo
// the wheel's count.
class FiveWheels : public PickerViewDataSource, public PickerViewDelegate {
public:
    std::vector<int> counts{4, 12, 16, 14, 6};
    std::vector<std::vector<std::shared_ptr<View>>> rows;
    std::vector<std::pair<int, int>> selected; // (component, row)

    FiveWheels()
    {
        for (size_t c = 0; c < counts.size(); ++c) {
            rows.emplace_back();
            for (int r = 0; r < counts[c]; ++r) {
                auto row = std::make_shared<View>(Rect{0, 0, 57, 48.45});
                row->setBackgroundColor(Color{0.2 + 0.15 * double(c), 0.1 + 0.05 * r, 0.5, 1});
                auto label = std::make_shared<Label>(Rect{0, 0, 57, 48.45});
                label->setText(std::to_string(r));
                label->setTextAlignment(TextAlignment::Center);
                label->setTextColor({1, 1, 1, 1});
                row->addSubview(label);
                rows.back().push_back(row);
            }
        }
    }
    int numberOfComponentsInPickerView(PickerView&) override { return 5; }
    int pickerViewNumberOfRowsInComponent(PickerView&, int component) override { return counts[size_t(component)]; }
    std::optional<double> pickerViewRowHeightForComponent(PickerView&, int) override { return 57; }
    std::shared_ptr<View> pickerViewViewForRow(PickerView&, int row, int component, std::shared_ptr<View>) override
    {
        auto& wheel = rows[size_t(component)];
        return wheel[size_t(row) % wheel.size()];
    }
    void pickerViewDidSelectRow(PickerView&, int row, int component) override { selected.emplace_back(component, row); }
};

using PickerTest = test::UiTest;

TEST_F(PickerTest, AFiveWheelPickerReportsTheRowsTurnedToAndScrollsToARow)
{
    FiveWheels wheels;
    auto picker = std::make_shared<PickerView>(Rect{0, 210, 320, 220});
    picker->setDataSource(&wheels);
    picker->setDelegate(&wheels);
    window().addSubview(picker);
    driver.settle();
    ASSERT_EQ(picker->numberOfComponents(), 5);
    EXPECT_EQ(picker->numberOfRowsInComponent(2), 16);
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(picker->selectedRowInComponent(c), 0);
    // The prebuilt view of the middle row is the one shown.
    EXPECT_EQ(picker->viewForRow(0, 2), wheels.rows[2][0]);

    // Turn the third wheel up by two rows and let go.
    Rect wheel = picker->frameOfComponent(2);
    double x = wheel.x() + wheel.width() / 2;
    driver.drag({x, 210 + 160}, {x, 210 + 160 - 2 * 57}, 1.0, 10);
    driver.advance(0.5);
    EXPECT_EQ(picker->selectedRowInComponent(2), 2);
    EXPECT_EQ(wheels.selected, (std::vector<std::pair<int, int>>{{2, 2}}));

    // A tap on the row below the middle turns it in.
    driver.tap({x, 210 + 110 + 57});
    driver.advance(0.5);
    EXPECT_EQ(picker->selectedRowInComponent(2), 3);

    // From code: no report to the delegate.
    picker->selectRow(5, 4, true);
    EXPECT_EQ(picker->selectedRowInComponent(4), 5);
    driver.advance(0.5);
    EXPECT_EQ(picker->viewForRow(5, 4), wheels.rows[4][5]);
    picker->selectRow(40, 1, false); // past the end: the last row
    EXPECT_EQ(picker->selectedRowInComponent(1), 11);
    EXPECT_EQ(wheels.selected.size(), 2u);

    // Reloading keeps the selections that still exist.
    wheels.counts[1] = 3;
    picker->reloadAllComponents();
    EXPECT_EQ(picker->selectedRowInComponent(1), 2);
    EXPECT_EQ(picker->selectedRowInComponent(4), 5);
    EXPECT_TRUE(test::matchesGolden(*driver.screenshot(), "picker.png"));
}

TEST_F(PickerTest, AFlickCarriesTheWheelFurtherAndStopsAtTheLastRow)
{
    FiveWheels wheels;
    auto picker = std::make_shared<PickerView>(Rect{0, 0, 320, 216});
    picker->setDataSource(&wheels);
    picker->setDelegate(&wheels);
    window().addSubview(picker);
    Rect wheel = picker->frameOfComponent(0);
    double x = wheel.x() + wheel.width() / 2;
    driver.drag({x, 150}, {x, 100}, 0.05, 2);
    driver.advance(0.5);
    EXPECT_EQ(picker->selectedRowInComponent(0), 3); // 4 rows: stops at the last
    EXPECT_EQ(wheels.selected.back(), (std::pair<int, int>{0, 3}));
}

TEST_F(PickerTest, AFingerKeepsTurningTheWheelWhenTheRowItTouchedLeavesTheWheel)
{
    // The row first under the finger scrolls out of sight (and out of the
    // wheel) long before the finger stops; the wheel still follows it.
    FiveWheels wheels;
    auto picker = std::make_shared<PickerView>(Rect{0, 210, 320, 220});
    picker->setDataSource(&wheels);
    picker->setDelegate(&wheels);
    window().addSubview(picker);
    Rect wheel = picker->frameOfComponent(2);
    double x = wheel.x() + wheel.width() / 2;
    driver.drag({x, 410}, {x, 410 - 6 * 57}, 3.0, 30);
    driver.advance(0.5);
    EXPECT_EQ(picker->selectedRowInComponent(2), 6);
    EXPECT_EQ(wheels.selected, (std::vector<std::pair<int, int>>{{2, 6}}));
}

} // namespace
} // namespace os
