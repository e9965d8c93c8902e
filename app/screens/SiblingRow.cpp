/*
 * Lays out three sibling icons, shows which siblings are installed, and finds a mark or badge by
 * sibling number. update dereferences the images bound in icons, so the layout must have been
 * built first.
 */
#include "app/screens/SiblingRow.h"

#include "app/kit/sibling_links.h"
#include "app/state/shared_state.h"

#include "os/data/Localization.h"

namespace {

// Ruskwell's (full or Lite), Quorvane's or Tolvaric's view of three.
os::View* ofSibling(int sibling, const std::shared_ptr<os::ImageView>& ruskwell,
    const std::shared_ptr<os::ImageView>& quorvane, const std::shared_ptr<os::ImageView>& tolvaric)
{
    // Both Ruskwell editions share one icon. Any number not listed falls to Tolvaric, so a further
    // sibling needs a case of its own. The row keeps ownership of the view returned.
    switch (sibling) {
    case kSiblingRuskwell:
    case kSiblingRuskwellLite:
        return ruskwell.get();
    case kSiblingQuorvane:
        return quorvane.get();
    default:
        return tolvaric.get();
    }
}

}

std::vector<os::LayoutItem> SiblingRow::icons(double y)
{
    using app::siblingIcon;
    // The icons start at 38, 131.5 and 225, an even step of 93.5 points.
    return {
        siblingIcon({38, y}, "app_rs.png", os::localizedString("RS"), m_rsButton, m_rsRed, m_rsgetImg,
            [] { app::openRuskwell(); }),
        siblingIcon({131.5, y}, "app_qv.png", os::localizedString("QV"), m_qvButton, m_qvRed, m_qvgetImg,
            [] { app::openQuorvane(); }),
        siblingIcon({225, y}, "app_tz.png", os::localizedString("TZ"), m_tzButton, m_tzRed, m_tzgetImg,
            [] { app::openTolvaric(); }),
    };
}

void SiblingRow::update()
{
    app::showSiblingMarks(*m_qvRed, *m_qvgetImg, app::quorvaneInstalled());
    app::showSiblingMarks(*m_rsRed, *m_rsgetImg, app::ruskwellInstalled());
    app::showSiblingMarks(*m_tzRed, *m_tzgetImg, app::tolvaricInstalled());
}

os::View* SiblingRow::installedMark(int sibling) const
{
    return ofSibling(sibling, m_rsRed, m_qvRed, m_tzRed);
}

os::View* SiblingRow::getBadge(int sibling) const
{
    return ofSibling(sibling, m_rsgetImg, m_qvgetImg, m_tzgetImg);
}
