#pragma once

// The gallery's grid, a part the gallery holds: the saved faces as 64 x 64
// thumbnails, four to a row, newest first (the sample face last), on a
// scrolling view; in edit mode no thumbnail opens and every face but the
// sample face has a delete button. Main thread only.

#include "display/ZuTGalleryScrollView.h"

#include "app/kit/ZuTGalleryItemButton.h"

#include "os/ui/Button.h"
#include "os/ui/Layout.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class GalleryGrid {
public:
    // What the grid's taps go to: a thumbnail (face index, 0 the sample
    // face), a delete button.
    struct Listener {
        std::function<void(int index)> thumbnailPressed;
        std::function<void(int index)> deletePressed;
    };

    // modelNum faces of `modelTable`, the saved-face table (the sample face
    // first).
    GalleryGrid(int modelNum, std::vector<std::string> modelTable, Listener listener);
    GalleryGrid(const GalleryGrid&) = delete;
    GalleryGrid& operator=(const GalleryGrid&) = delete;

    // The scrolling view, for the gallery's layout, and at its place.
    os::LayoutItem layoutItem();
    void placeGrid();

    // The table after a deletion.
    void updateModelNum(int modelNum, std::vector<std::string> modelTable);
    int modelNum() const { return m_modelNum; }

    // The thumbnails made from the table, and taken away.
    void buildGallery();
    void destroyGallery();
    // Edit mode's delete buttons put on, and taken off.
    void addXBtns();
    void removeXBtns();

    ZuTGalleryScrollView* scrollView() const { return m_scrlView.get(); }
    // The thumbnail and the delete button of face `index`, or null.
    ZuTGalleryItemButton* thumbnailButton(int index) const;
    os::Button* deleteButton(int index) const;

    // The grid: cells of 64 points, 76 apart.
    static constexpr int CellSize = 64;
    static constexpr int CellPitch = 76;

private:
    Listener m_listener;
    int m_modelNum;
    std::vector<std::string> m_modelTableRef;
    std::shared_ptr<ZuTGalleryScrollView> m_scrlView;
    // By face index; the delete buttons while in edit mode (none for the
    // sample face).
    std::vector<std::shared_ptr<os::View>> m_thumbViewArray;
    std::vector<std::shared_ptr<ZuTGalleryItemButton>> m_thumbImageArray;
    std::vector<std::shared_ptr<os::Button>> m_thumbBtnArray;
};
