/*
 * Lays the saved faces out as thumbnail cells in a scrolling view and passes taps to the listener
 * by face index. The cell, thumbnail and delete-button arrays share that index, whatever the place
 * on screen. buildGallery fills the first two, addXBtns the third, and destroyGallery clears them.
 * updateModelNum replaces only the data, so the cells match a changed table only after
 * destroyGallery and buildGallery.
 */
#include "display/GalleryGrid.h"

#include "app/state/ZuTCommonParts.h"
#include "app/state/shared_state.h"

#include "os/ui/View.h"

namespace {

// The grid of faces, down to 20 points above the banner's space.
os::Rect gridFrame()
{
    return {12, 54, 297, screenAreaHeight() - 74};
}

} // namespace

GalleryGrid::GalleryGrid(int modelNum, std::vector<std::string> modelTable, Listener listener)
    : m_listener(std::move(listener))
    , m_modelNum(modelNum)
    , m_modelTableRef(std::move(modelTable))
{
}

os::LayoutItem GalleryGrid::layoutItem()
{
    return os::layoutItem(m_scrlView, gridFrame()).set([](ZuTGalleryScrollView& grid) {
        grid.setAlwaysBounceVertical(true);
    });
}

void GalleryGrid::placeGrid()
{
    m_scrlView->setFrame(gridFrame());
}

void GalleryGrid::updateModelNum(int modelNum, std::vector<std::string> modelTable)
{
    m_modelNum = modelNum;
    m_modelTableRef = std::move(modelTable);
}

void GalleryGrid::buildGallery()
{
    int width = static_cast<int>(m_scrlView->bounds().width());
    // Four cells take 3 * 76 + 64 = 292 points, so this centres the row: a width of 297 leaves
    // left at 2.
    int left = (width - 292) / 2;
    // Drops the grid's hold on earlier cells without removing them from the scrolling view, so
    // destroyGallery must come first on a rebuild.
    m_thumbViewArray.assign(m_modelNum, nullptr);
    m_thumbImageArray.assign(m_modelNum, nullptr);
    for (int i = 0; i < m_modelNum; ++i) {
        // Newest first.
        int p = m_modelNum - 1 - i;
        // With five faces, face 4 gets p = 0, the top left, and face 0 gets p = 4, the start of
        // the second row at y = 84.
        auto cell = std::make_shared<os::View>(
            os::Rect(left + (p % 4) * CellPitch, (p / 4) * CellPitch + 8, CellSize, CellSize));
        auto thumbnail = std::make_shared<ZuTGalleryItemButton>(os::Rect(0, 0, CellSize, CellSize));
        thumbnail->setTag(i);
        thumbnail->setContentMode(os::ContentMode::ScaleToFill);
        thumbnail->setImage(app::SavedFaces::getThumbImageUpdated(i, m_modelTableRef));
        thumbnail->setBackgroundImage(os::Image::named("border_photo"));
        thumbnail->addAction([this](os::Control& sender) { m_listener.thumbnailPressed(sender.tag()); });
        cell->addSubview(thumbnail);
        m_scrlView->addSubview(cell);
        m_thumbViewArray[i] = std::move(cell);
        m_thumbImageArray[i] = std::move(thumbnail);
    }
    m_scrlView->setContentSize({double(width), double((m_modelNum / 4 + 1) * CellPitch + 8 + 12)});
}

void GalleryGrid::destroyGallery()
{
    for (auto& button : m_thumbBtnArray)
        if (button)
            button->removeFromSuperview();
    for (auto& thumbnail : m_thumbImageArray)
        if (thumbnail)
            thumbnail->removeFromSuperview();
    for (auto& cell : m_thumbViewArray)
        if (cell)
            cell->removeFromSuperview();
    m_thumbBtnArray.clear();
    m_thumbImageArray.clear();
    m_thumbViewArray.clear();
}

ZuTGalleryItemButton* GalleryGrid::thumbnailButton(int index) const
{
    return index >= 0 && index < int(m_thumbImageArray.size()) ? m_thumbImageArray[index].get() : nullptr;
}

os::Button* GalleryGrid::deleteButton(int index) const
{
    return index >= 0 && index < int(m_thumbBtnArray.size()) ? m_thumbBtnArray[index].get() : nullptr;
}

// Edit mode: no thumbnail opens its face (the sample face's neither, also
// when it is the only face left); every other face gets a delete button
// over its top-right corner.
void GalleryGrid::addXBtns()
{
    // Needs a buildGallery for the present m_modelNum: the loop indexes the cell arrays up to that
    // count.
    m_thumbBtnArray.assign(m_modelNum, nullptr);
    for (int i = 0; i < m_modelNum; ++i) {
        if (!m_thumbViewArray[i])
            continue;
        m_thumbImageArray[i]->setEnabled(false);
        if (i == 0)
            continue;
        // Spans x 39 to 68 and y -4 to 26 in the 64-point cell, so it overhangs the corner by 4
        // points.
        auto button = std::make_shared<os::Button>(os::Rect(39, -4, 29, 30));
        button->setBackgroundColor(os::Paint::clear());
        button->setImage(os::Image::named("x.png"));
        button->setTag(i);
        button->addAction([this](os::Control& sender) { m_listener.deletePressed(sender.tag()); });
        m_thumbViewArray[i]->addSubview(button);
        m_thumbBtnArray[i] = std::move(button);
    }
}

void GalleryGrid::removeXBtns()
{
    // Counts by the built cells, not m_modelNum, so it still fits after updateModelNum has changed
    // the count. Outside edit mode the button array is empty and the size test skips it.
    for (int i = 0; i < int(m_thumbViewArray.size()); ++i) {
        if (m_thumbImageArray[i])
            m_thumbImageArray[i]->setEnabled(true);
        if (i < int(m_thumbBtnArray.size()) && m_thumbBtnArray[i])
            m_thumbBtnArray[i]->removeFromSuperview();
    }
    m_thumbBtnArray.clear();
}
