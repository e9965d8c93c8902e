#pragma once

// A row of the three sibling applications (Ruskwell, Quorvane, Tolvaric):
// each icon opens its sibling, with an installed mark or a get badge. A part
// the home screen's foot and the info screen hold. Main thread.

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Layout.h"

#include <memory>
#include <vector>

class SiblingRow {
public:
    // The three icons with their tops at `y`, for the layout of the view
    // that holds the row.
    std::vector<os::LayoutItem> icons(double y);
    // The marks after a sibling was installed or removed.
    void update();

    // What tests look at: the installed mark and the get badge of a
    // sibling (kSiblingRuskwell ...).
    os::View* installedMark(int sibling) const;
    os::View* getBadge(int sibling) const;

private:
    std::shared_ptr<os::Button> m_qvButton, m_rsButton, m_tzButton;
    std::shared_ptr<os::ImageView> m_qvRed, m_rsRed, m_tzRed;
    std::shared_ptr<os::ImageView> m_qvgetImg, m_rsgetImg, m_tzgetImg;
};
