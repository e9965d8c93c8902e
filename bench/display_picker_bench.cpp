// The face-part picker's wheels with the bundle's items:
// - BM_PickerRowsBuilt: every row of the five wheels (thumbnails read,
//   descrambled and decoded), the work the picker's thread does once per
//   opening.
// - BM_PickerWheelTurnStep: one step of a finger turning the eyes wheel,
//   with the screen composited: with the rows built ahead of time (as the
//   display does), against rows built when the wheel asks for them, as a
//   picker that makes its rows while scrolling would.

#include "display/item_rows.h"

#include "app/state/ZuTCommonParts.h"
#include "os/data/TemporaryHome.h"
#include "os/ui/Application.h"
#include "os/ui/PickerView.h"
#include "os/ui/Touch.h"
#include "os/ui/Window.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace {

struct Catalog {
    os::TemporaryHome home;
    Catalog()
    {
        ::setenv("VESPERINE_BUNDLE", VESPERINE_BUNDLE_DIR, 1);
        ZuTCommonParts::forgetSharedState();
        app::ItemCatalog::initFacePartsItems();
    }
};

// The wheels' rows: handed out as built, or made on every request.
class Rows : public os::PickerViewDataSource, public os::PickerViewDelegate {
public:
    explicit Rows(bool prebuilt)
        : m_prebuilt(prebuilt)
    {
        if (prebuilt)
            for (int wheel = 0; wheel < kPickerWheels; ++wheel)
                m_rows[size_t(wheel)] = makeWheelRows(wheel);
    }

    int numberOfComponentsInPickerView(os::PickerView&) override { return kPickerWheels; }
    int pickerViewNumberOfRowsInComponent(os::PickerView&, int wheel) override
    {
        return itemCountOfKind(wheel) + (wheelHasNoneRow(wheel) ? 1 : 0);
    }
    std::optional<double> pickerViewRowHeightForComponent(os::PickerView&, int) override { return kItemRowPitch; }
    std::shared_ptr<os::View> pickerViewViewForRow(
        os::PickerView&, int row, int wheel, std::shared_ptr<os::View>) override
    {
        if (m_prebuilt)
            return m_rows[size_t(wheel)][size_t(row)];
        if (wheelHasNoneRow(wheel) && row == 0)
            return makeNoneRowView();
        const int index = wheelHasNoneRow(wheel) ? row - 1 : row;
        auto view = std::make_shared<os::View>(os::Rect{0, 0, kItemRowWidth, kItemRowHeight});
        fillItemRowView(*view, wheel, index, app::ItemCatalog::getFacePartsItemPrice(wheel, index),
            loadItemThumbnail(wheel, index));
        return view;
    }

private:
    bool m_prebuilt;
    std::array<ItemRowViews, kPickerWheels> m_rows;
};

void BM_PickerRowsBuilt(benchmark::State& state)
{
    Catalog catalog;
    for (auto _ : state) {
        for (int wheel = 0; wheel < kPickerWheels; ++wheel)
            benchmark::DoNotOptimize(makeWheelRows(wheel));
    }
}
BENCHMARK(BM_PickerRowsBuilt)->Unit(benchmark::kMillisecond);

void BM_PickerWheelTurnStep(benchmark::State& state)
{
    Catalog catalog;
    const bool prebuilt = state.range(0) != 0;
    os::Application application(nullptr);
    os::Window& window = application.window();
    window.makeKeyAndVisible();
    Rows rows(prebuilt);
    auto picker = std::make_shared<os::PickerView>(os::Rect{0, 210, 320, 220});
    picker->setDataSource(&rows);
    picker->setDelegate(&rows);
    window.addSubview(picker);
    window.composite();
    const os::Rect eyes = picker->frameOfComponent(2);
    const double x = eyes.x() + eyes.width() / 2;
    os::Window::TouchInput down{0, os::TouchPhase::Began, {x, 410}};
    window.sendTouches({&down, 1});
    // Up and down over six rows, 19 points a step.
    int step = 0;
    for (auto _ : state) {
        const int phase = step++ % 36;
        const double y = 410 - 19.0 * (phase < 18 ? phase : 36 - phase);
        os::Window::TouchInput move{0, os::TouchPhase::Moved, {x, y}};
        window.sendTouches({&move, 1});
        window.composite();
    }
    state.SetLabel(prebuilt ? "rows built ahead" : "rows built while turning");
}
BENCHMARK(BM_PickerWheelTurnStep)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}
