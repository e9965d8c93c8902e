/*
 * Feeds the picker view its wheels from rows built beforehand and turns wheel positions into item
 * selections and back. The rows go in through show, which creates the views at their hidden
 * frames; setShown then moves them, and dismiss removes views and rows together. The catalogue
 * maps between items and rows, and a turn by hand ends in the callback given at construction.
 */
#include "display/DisplayPickerWheels.h"

#include "display/display_geometry.h"

#include "app/state/ZuTCommonParts.h"

using namespace display::geometry;

namespace {

// The picker row of an item, and the item of a row.
int rowOfItem(int kind, int item)
{
    // A wheel with a "none" row keeps it at array index 0, so items shift by one: item -1 (none)
    // is looked up as 0 and item 3 as 4. itemOfRow takes the same one off again.
    return app::ItemCatalog::getGridIndexOfKind(kind, wheelHasNoneRow(kind) ? item + 1 : item, false);
}

int itemOfRow(int kind, int row)
{
    const int item = app::ItemCatalog::getArrayIndexOfKind(kind, row, false);
    return wheelHasNoneRow(kind) ? item - 1 : item;
}

} // namespace

DisplayPickerWheels::DisplayPickerWheels(std::function<void(const FacePartsSelection& picked)> turned)
    : m_turned(std::move(turned))
{
}

DisplayPickerWheels::~DisplayPickerWheels()
{
    // The parent view shares ownership of the picker view, which may outlive this object, so it
    // must stop pointing here.
    if (m_view) {
        m_view->setDelegate(nullptr);
        m_view->setDataSource(nullptr);
    }
}

void DisplayPickerWheels::show(std::array<ItemRowViews, kPickerWheels> rows, os::View& parent, os::View* below)
{
    m_rows = std::move(rows);
    if (!m_view) {
        m_view = std::make_shared<os::PickerView>(pickerHiddenFrame());
        m_view->setDelegate(this);
        m_view->setDataSource(this);
        m_view->setBackgroundColor(os::Paint::black());
        m_view->setShowsSelectionIndicator(false);
        m_view->setUserInteractionEnabled(true);
        parent.insertSubviewBelow(m_view, below);
    }
    // Inserted after the picker view and directly below the same sibling, so the bar lies over the
    // wheels; with interaction off, touches are left to them.
    if (!m_indicator) {
        m_indicator = std::make_shared<os::ImageView>(selectionBarHiddenFrame());
        m_indicator->setImage(os::layoutImage("customize_bar.png"));
        m_indicator->setUserInteractionEnabled(false);
        parent.insertSubviewBelow(m_indicator, below);
    }
}

void DisplayPickerWheels::setShown(bool shown)
{
    if (m_view)
        m_view->setFrame(shown ? pickerShownFrame() : pickerHiddenFrame());
    if (m_indicator)
        m_indicator->setFrame(shown ? selectionBarShownFrame() : selectionBarHiddenFrame());
}

void DisplayPickerWheels::select(const FacePartsSelection& selection)
{
    if (!m_view)
        return;
    for (int wheel = 0; wheel < kPickerWheels; ++wheel)
        m_view->selectRow(rowOfItem(wheel, selection[size_t(wheel)]), wheel, true);
}

void DisplayPickerWheels::dismiss()
{
    if (m_view) {
        m_view->removeFromSuperview();
        m_view->setDelegate(nullptr);
        m_view->setDataSource(nullptr);
        m_view.reset();
    }
    if (m_indicator) {
        m_indicator->removeFromSuperview();
        m_indicator.reset();
    }
    // Empty rows also turn replaceRow into a no-op until the next show.
    for (ItemRowViews& rows : m_rows)
        rows.clear();
}

void DisplayPickerWheels::replaceRow(int32_t kind, int32_t index, int32_t price)
{
    if (kind < 0 || kind >= kPickerWheels)
        return;
    // While the picker is closed there are no rows to rebuild.
    ItemRowViews& rows = m_rows[size_t(kind)];
    const int row = wheelHasNoneRow(kind) ? index + 1 : index;
    if (row < 0 || size_t(row) >= rows.size())
        return;
    os::View& view = *rows[size_t(row)];
    // The row's view object stays, since the picker view may be holding it; only its contents are
    // rebuilt. The list shrinks with each removal, hence the fresh look at its end every time.
    while (!view.subviews().empty())
        view.subviews().back()->removeFromSuperview();
    fillItemRowView(view, kind, index, price, loadItemThumbnail(kind, index));
}

void DisplayPickerWheels::reload()
{
    if (m_view)
        m_view->reloadAllComponents();
}

int DisplayPickerWheels::numberOfComponentsInPickerView(os::PickerView&)
{
    return kPickerWheels;
}

int DisplayPickerWheels::pickerViewNumberOfRowsInComponent(os::PickerView&, int component)
{
    return itemCountOfKind(component) + (wheelHasNoneRow(component) ? 1 : 0);
}

std::optional<double> DisplayPickerWheels::pickerViewRowHeightForComponent(os::PickerView&, int)
{
    return kItemRowPitch;
}

std::shared_ptr<os::View> DisplayPickerWheels::pickerViewViewForRow(
    os::PickerView&, int row, int component, std::shared_ptr<os::View>)
{
    if (component < 0 || component >= kPickerWheels)
        return nullptr;
    const ItemRowViews& rows = m_rows[size_t(component)];
    if (rows.empty() || row < 0)
        return nullptr;
    // Row numbers past the end wrap round: with 13 rows, row 14 gives the view of row 1.
    return rows[size_t(row) % rows.size()];
}

void DisplayPickerWheels::pickerViewDidSelectRow(os::PickerView& picker, int, int)
{
    // The row and component passed in are ignored: every wheel is read again, so the callback gets
    // a whole selection rather than one change.
    FacePartsSelection picked;
    for (int wheel = 0; wheel < kPickerWheels; ++wheel)
        picked[size_t(wheel)] = itemOfRow(wheel, picker.selectedRowInComponent(wheel));
    m_turned(picked);
}
