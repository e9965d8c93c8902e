/*
 * Builds the rows of the album list and the thumbnail cells of the opened album, and slides the
 * two scroll views sideways between them. Touching a row leads to albumSelected, which empties the
 * grid, marks it as shown and starts a thumbnail loop; each thumbnail that arrives becomes a cell
 * through addPhoto. The list state and selected index decide whether a late thumbnail still
 * belongs on screen. After stop() no row is added and no album opens.
 */
#include "share/SocialNetAlbumLists.h"

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

namespace {

const os::Color kRowText{0.5, 0.5, 0.5, 1};
// An empty cover or thumbnail shows as a dark frame rather than nothing.
const os::Color kPictureWell{0, 0, 0, 0.35};
const os::Rect kShownList{5, 72, 310, 359};

}

SocialNetAlbumLists::SocialNetAlbumLists(
    const SocialNetAlbumTables& albums, std::function<void(int slot)> photoSelected)
    : m_albums(albums)
    , m_photoSelected(std::move(photoSelected))
{
}

std::vector<os::LayoutItem> SocialNetAlbumLists::layoutItems()
{
    // The scroll view pointers are handed out here and set nowhere else in this class, so calls
    // that use the lists must come later.
    return {
        os::layoutItem(m_scrlView, kShownList).background(os::Paint::clear()),
        os::layoutItem(m_scrlView2, kShownList).background(os::Paint::clear()),
    };
}

// An x of 5 is the shown place. The hidden list stands 320 to one side: the grid at 325 or the
// album list at -315.
void SocialNetAlbumLists::placeLists(double albumListX, double gridX)
{
    m_scrlView->setFrame({albumListX, kShownList.y(), kShownList.width(), kShownList.height()});
    m_scrlView2->setFrame({gridX, kShownList.y(), kShownList.width(), kShownList.height()});
}

void SocialNetAlbumLists::showAlbumList()
{
    m_listState = 0;
    placeLists(5, 325);
}

void SocialNetAlbumLists::backToAlbumList()
{
    m_listState = 0;
    os::View::animate(os::View::DefaultAnimationDuration, [this] { placeLists(5, 325); });
    clearGrid();
}

// ---- Rows ------------------------------------------------------------------

void SocialNetAlbumLists::addRow(int album)
{
    if (m_stopped)
        return;
    const double width = m_scrlView->frame().width();
    auto row = std::make_shared<os::View>(rowFrame(album));
    row->setBackgroundColor(os::Paint::clear());

    auto cover = std::make_shared<os::ImageView>(os::Rect{1, 1, 62, 62});
    cover->setBackgroundColor(kPictureWell);
    row->addSubview(cover);
    // Held weakly, since a cover may arrive after its row has gone.
    std::weak_ptr<os::ImageView> coverView = cover;
    m_covers.load(m_albums.thumbURL(album, 0), [coverView](std::shared_ptr<os::Image> image) {
        if (auto view = coverView.lock(); view && image)
            view->setImage(std::move(image));
    });

    auto name = std::make_shared<os::Label>(os::Rect{63, 1, width - 63, 62});
    name->setText(m_albums.albumName(album));
    name->setTextAlignment(os::TextAlignment::Center);
    name->setTextColor(kRowText);
    name->setBackgroundColor(os::Paint::clear());
    row->addSubview(name);

    // Added last, so it lies over the cover and the name and takes touches anywhere on the row.
    auto button = std::make_shared<os::Button>(os::Rect{0, 0, width, 64});
    button->setTag(album);
    button->addAction([this, album] { albumSelected(album); });
    row->addSubview(button);

    m_scrlView->addSubview(row);
    // The height follows the row just added, so rows must come in rising index order. Row 2 ends
    // at 204 and gives a height of 208; a skipped index leaves a gap.
    m_scrlView->setContentSize({width, RowPitch * (album + 1) + 4});
}

// ---- Grid ------------------------------------------------------------------

void SocialNetAlbumLists::albumSelected(int album)
{
    if (m_stopped || album < 0 || album >= m_albums.albumNum())
        return;
    m_selectedAlbumIndex = album;
    clearGrid();
    // Index and state must be set before the filling starts, because the thumbnail callback
    // compares both.
    m_listState = 1;
    os::View::animate(os::View::DefaultAnimationDuration, [this] { placeLists(-315, 5); });
    fillWithPhotos();
}

void SocialNetAlbumLists::fillWithPhotos()
{
    // One loop at a time, for the album whose grid is shown.
    m_thumbnailLoop = nullptr;
    if (m_stopped)
        return;
    std::weak_ptr<bool> alive = m_alive;
    const int album = m_selectedAlbumIndex;
    m_thumbnailLoop = std::make_unique<AlbumThumbnailLoop>(
        m_albums.thumbURLs(album), [alive, this, album](int slot, std::shared_ptr<os::Image> thumbnail) {
            // The weak pointer is tested first, as the other two conditions read members of this
            // object.
            if (alive.lock() && m_selectedAlbumIndex == album && m_listState == 1)
                addPhoto(slot, std::move(thumbnail));
        });
}

void SocialNetAlbumLists::addPhoto(int slot, std::shared_ptr<os::Image> thumbnail)
{
    // Slot 5 is column 1 of row 1, so x and y are both 74.8 + 10.8 = 85.6, and the content height
    // below becomes 160.4.
    const os::Rect frame = cellFrame(slot);
    auto cell = std::make_shared<os::View>(frame);
    auto picture = std::make_shared<os::ImageView>(os::Rect{0, 0, CellSide, CellSide});
    picture->setBackgroundColor(kPictureWell);
    picture->setImage(std::move(thumbnail));
    cell->addSubview(picture);

    auto button = std::make_shared<os::Button>(os::Rect{0, 0, CellSide, CellSide});
    button->setTag(slot);
    button->addAction([this, slot] { m_photoSelected(slot); });
    cell->addSubview(button);

    m_scrlView2->addSubview(cell);
    m_scrlView2->setContentSize({ListWidth, frame.y() + CellSide + CellInset});
}

void SocialNetAlbumLists::clearGrid()
{
    m_thumbnailLoop = nullptr;
    // Loops over a copy, because removing a cell changes the view's own list of subviews.
    for (const auto& cell : std::vector(m_scrlView2->subviews()))
        cell->removeFromSuperview();
    m_scrlView2->setContentSize({ListWidth, 0});
    m_scrlView2->setContentOffset({0, 0});
}

void SocialNetAlbumLists::stop()
{
    // Nothing sets this back, so a stopped object stays stopped.
    m_stopped = true;
    m_covers.cancelAll();
    if (m_thumbnailLoop)
        m_thumbnailLoop->stop();
}
