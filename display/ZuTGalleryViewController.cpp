/*
 * Runs the gallery screen: it slides in from the right, shows the grid of saved faces and leaves
 * to the left with a chosen face or to the right by the back button. Either way out tells the
 * delegate at once and again when the slide has ended. In edit mode the grid's delete buttons lead
 * to a question, and a confirmed deletion comes back to rebuild the grid from the delegate's new
 * table.
 */
#include "display/ZuTGalleryViewController.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"

#include "os/data/Localization.h"
#include "os/ui/View.h"

ZuTGalleryViewController::ZuTGalleryViewController(int modelNum, std::vector<std::string> modelTable)
    : m_grid(modelNum, std::move(modelTable),
          {
              [this](int index) { galleryItemPressed(index); },
              [this](int index) { m_deletion.deleteSelected(index); },
          })
{
}

os::Layout ZuTGalleryViewController::layout()
{
    return {
        app::topBar(m_topbar, m_topTitle, m_backBtn, [this] { backPressed(); },
            {app::barButton(m_editBtn, {252, 7, 62, 30}, [this] { editPressed(); })}),
        m_grid.layoutItem(),
    };
}

void ZuTGalleryViewController::viewDidLoad()
{
    view()->setBackgroundColor(os::Paint::pattern(os::Image::named("bg.jpg")));
    // The screen is put outside on the right before it moves in, so the slide has a place to start
    // from.
    m_slide.setOutR();
    m_backBtn->setTitle(os::localizedString("btback"));
    m_editBtn->setTitle(os::localizedString("btedit"));
    initView();
    // Cleared so that no stop action runs at the end of the slide in.
    m_slide.animationStopSelector = nullptr;
    m_slide.moveIn();
}

void ZuTGalleryViewController::initView()
{
    m_grid.placeGrid();
    m_topbar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    m_editBtn->setTitle(os::localizedString("btedit"));
    m_topTitle->setText(os::localizedString("gallery title"));
    m_grid.buildGallery();
    updateEditButtonState();
}

void ZuTGalleryViewController::updateEditButtonState()
{
    // Only a face besides the sample face can be deleted.
    m_editBtn->setEnabled(m_grid.modelNum() > 1);
}

void ZuTGalleryViewController::galleryItemPressed(int index)
{
    // Once the screen is leaving, further taps end here, so the delegate hears of one way out
    // only.
    if (!m_slide.beginLeaving())
        return;
    if (m_delegate)
        m_delegate->ZuTGalleryViewControllerSelected(index);
    m_slide.slideOutLeft([this] {
        if (m_delegate)
            m_delegate->ZuTGalleryViewControllerSelectedNext();
    });
}

void ZuTGalleryViewController::backPressed()
{
    if (!m_slide.beginLeaving())
        return;
    if (m_delegate)
        m_delegate->ZuTGalleryViewControllerBackPressed();
    m_slide.slideOutRight([this] {
        if (m_delegate)
            m_delegate->ZuTGalleryViewControllerBackPressedNext();
    });
}

void ZuTGalleryViewController::editPressed()
{
    m_editOn = !m_editOn;
    if (m_editOn) {
        m_editBtn->setTitle(os::localizedString("btdone"));
        m_editBtn->setBackgroundImage(os::Image::named("bt_normal_red.png"));
        m_grid.addXBtns();
    } else {
        m_editBtn->setTitle(os::localizedString("btedit"));
        m_editBtn->setBackgroundImage(os::Image::named("bt_normal.png"));
        m_grid.removeXBtns();
        // Done here and not right after a deletion, so the button can still end edit mode when
        // only the sample face is left.
        updateEditButtonState();
    }
}

void ZuTGalleryViewController::deleteProcess(int index)
{
    // The old buttons go before the delegate changes the table their indices refer to. The
    // delegate calls updateModelNum before it returns, so the rebuild uses the new table. Edit
    // mode is still on, hence the new delete buttons.
    m_grid.destroyGallery();
    if (m_delegate)
        m_delegate->ZuTGalleryViewControllerDeleteSelected(index);
    m_grid.buildGallery();
    m_grid.addXBtns();
}
