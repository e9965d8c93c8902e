/*
 * Builds the home screen's footer, a strip with the saved-face thumbnail and its label above a row
 * of app icons. item describes the views and load fills them, so the layout must have been built
 * before load runs.
 */
#include "app/screens/HomeFooter.h"

#include "app/kit/screen_style.h"
#include "app/state/SavedFaces.h"
#include "app/state/shared_state.h"

#include "os/data/Localization.h"
#include "os/ui/View.h"

os::LayoutItem HomeFooter::item(std::function<void()> thumbPressed)
{
    // The strip (71) and the icon row (80) make up the 151 points. The thumbnail reaches 5 points
    // past the bar above and below.
    return os::layoutItem(m_footerBase, {0, 329, 320, 151})
        .children({
            os::layoutItem(m_btmbarBase, {0, 8, 320, 54}),
            os::layoutItem(m_galleryView, {0, 0, 320, 71})
                .set([](os::ScrollView& strip) { strip.setScrollEnabled(false); })
                .children({
                    os::layoutItem(m_thumbIconButton, {20, 3, 64, 64})
                        .contentMode(os::ContentMode::ScaleToFill)
                        .action(std::move(thumbPressed)),
                    os::layoutItem(m_galleryLabel, {96, 8, 210, 54})
                        .font(os::Font::boldSystemFont(17))
                        .textColor(app::style::kBone)
                        .shrinkToFit(11),
                }),
            os::layoutItem(m_appIconBase, {0, 71, 320, 80}).children(m_siblings.icons(4)),
        });
}

void HomeFooter::load()
{
    m_appIconBase->setBackgroundColor(os::Paint::pattern(os::Image::named("bar_apps.png")));
    m_btmbarBase->setBackgroundColor(os::Paint::pattern(os::Image::named("bar_bottom.jpg")));
    // Keeps the footer at the bottom: a height of 480 gives the layout's own 329, a height of 568
    // gives 417.
    m_footerBase->setFrame({0, screenAreaHeight() - 151, 320, 151});
    m_galleryLabel->setText(os::localizedString("gallery title"));
    m_siblings.update();
    m_thumbIconButton->setImage(app::SavedFaces::getThumbImageUpdated(m_modelNum - 1, m_modelTable));
    m_thumbIconButton->setBackgroundImage(os::Image::named("border_photo"));
}
