#pragma once

// The album picker's two lists, side by side, one shown at a time: the
// album list (a row per album with a photo, at its index: cover and name)
// and the grid of the opened album's thumbnails, four to a row, filled by
// one thumbnail loop. A row opens its album's grid; a thumbnail reports
// its slot. Once stopped, no cover, row or thumbnail changes any more.
// Main thread only.

#include "share/AlbumCoverLoader.h"
#include "share/AlbumThumbnailLoop.h"
#include "share/SocialNetAlbumTables.h"

#include "os/ui/Layout.h"
#include "os/ui/ScrollView.h"

#include <functional>
#include <memory>

class SocialNetAlbumLists {
public:
    static constexpr double ListWidth = 310;
    static constexpr double RowPitch = 68;
    static constexpr double CellPitch = 74.8;
    static constexpr double CellInset = 10.8;
    static constexpr double CellSide = 64;

    // Where the rows and cells go.
    static os::Rect rowFrame(int album) { return {0, RowPitch * album + 4, ListWidth, 64}; }
    static os::Rect cellFrame(int slot)
    {
        return {(slot % 4) * CellPitch + CellInset, (slot / 4) * CellPitch + CellInset, CellSide, CellSide};
    }

    // `albums`: the tables the rows and thumbnails come from; `photoSelected`
    // hears the slot of a touched thumbnail.
    SocialNetAlbumLists(const SocialNetAlbumTables& albums, std::function<void(int slot)> photoSelected);

    // The album list and the grid, both at the shown place (the album list
    // is put in front by showAlbumList).
    std::vector<os::LayoutItem> layoutItems();
    // The album list shown, the grid out to the right; animated, the grid
    // is emptied too.
    void showAlbumList();
    void backToAlbumList();
    void addRow(int album);
    // Opens the album's grid: emptied, slid in and filled.
    void albumSelected(int album);
    void stop();

    // 0: album list shown, 1: photo grid shown.
    int listState() const { return m_listState; }
    int selectedAlbumIndex() const { return m_selectedAlbumIndex; }
    const std::shared_ptr<os::ScrollView>& albumList() const { return m_scrlView; }
    const std::shared_ptr<os::ScrollView>& photoGrid() const { return m_scrlView2; }

private:
    void placeLists(double albumListX, double gridX);
    void fillWithPhotos();
    void addPhoto(int slot, std::shared_ptr<os::Image> thumbnail);
    void clearGrid();

    const SocialNetAlbumTables& m_albums;
    std::function<void(int slot)> m_photoSelected;
    std::shared_ptr<os::ScrollView> m_scrlView, m_scrlView2;
    int m_selectedAlbumIndex = -1;
    int m_listState = 0;
    bool m_stopped = false;
    AlbumCoverLoader m_covers;
    std::unique_ptr<AlbumThumbnailLoop> m_thumbnailLoop;
    // Gone with the lists: a thumbnail that comes later reaches nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
