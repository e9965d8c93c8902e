#pragma once

// The foot of the home screen: the strip with the newest saved face's
// thumbnail (which opens the gallery) and its caption over the bottom bar,
// and below it the row of sibling applications. The strip does not scroll,
// so a finger on the thumbnail stays with it. A part the home screen holds.
// Main thread.

#include "app/kit/ZuTGalleryItemButton.h"
#include "app/screens/SiblingRow.h"

#include "os/ui/Label.h"
#include "os/ui/Layout.h"
#include "os/ui/ScrollView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class HomeFooter {
public:
    // modelNum faces of `modelTable` (the saved-face table, the sample face
    // first); the newest shows.
    HomeFooter(int modelNum, std::vector<std::string> modelTable)
        : m_modelTable(std::move(modelTable))
        , m_modelNum(modelNum)
    {
    }

    // The foot for the screen's layout; `thumbPressed` is what the
    // thumbnail does.
    os::LayoutItem item(std::function<void()> thumbPressed);
    // Puts the foot at the bottom of the screen's area and fills in the
    // bars, the caption, the sibling marks and the thumbnail.
    void load();

    // Where the strip is scrolled (it does not scroll: the origin).
    os::Point stripOffset() const { return m_galleryView->contentOffset(); }
    SiblingRow& siblings() { return m_siblings; }
    const SiblingRow& siblings() const { return m_siblings; }
    ZuTGalleryItemButton* thumbIconButton() const { return m_thumbIconButton.get(); }

private:
    std::shared_ptr<os::View> m_footerBase, m_btmbarBase, m_appIconBase;
    std::shared_ptr<os::ScrollView> m_galleryView;
    std::shared_ptr<ZuTGalleryItemButton> m_thumbIconButton;
    std::shared_ptr<os::Label> m_galleryLabel;
    SiblingRow m_siblings;
    std::vector<std::string> m_modelTable;
    int m_modelNum;
};
