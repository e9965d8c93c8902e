#include "display/ZuTGalleryViewController.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"
#include "app/state/ZuTCommonParts.h"
#include "app/state/shared_state.h"

#include "os/data/Localization.h"
#include "os/ui/View.h"

namespace {

// The grid of faces, down to 20 points above the banner's space.
os::Rect gridFrame()
{
    return {12, 54, 297, screenAreaHeight() - 74};
}

}

ZuTGalleryViewController::ZuTGalleryViewController(int modelNum, std::vector<std::string> modelTable)
    : m_modelNum(modelNum)
    , m_modelTableRef(std::move(modelTable))
{
}

ZuTGalleryViewController::~ZuTGalleryViewController()
{
    if (auto alert = m_deleteAlert.lock())
        alert->setDelegate(nullptr);
}

os::Layout ZuTGalleryViewController::layout()
{
    return {
        app::topBar(m_topbar, m_topTitle, m_backBtn, [this] { backPressed(); },
            {app::barButton(m_editBtn, {252, 7, 62, 30}, [this] { editPressed(); })}),
        os::layoutItem(m_scrlView, gridFrame()).set([](ZuTGalleryScrollView& grid) {
            grid.setAlwaysBounceVertical(true);
        }),
    };
}

void ZuTGalleryViewController::viewDidLoad()
{
    view()->setBackgroundColor(os::Paint::pattern(os::Image::named("bg.jpg")));
    setOutR();
    m_backBtn->setTitle(os::localizedString("btback"));
    m_editBtn->setTitle(os::localizedString("btedit"));
    initView();
    m_animationStopSelector = nullptr;
    moveIn();
}

void ZuTGalleryViewController::initView()
{
    m_scrlView->setFrame(gridFrame());
    m_topbar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    m_editBtn->setTitle(os::localizedString("btedit"));
    m_topTitle->setText(os::localizedString("gallery title"));
    buildGallery();
    updateEditButtonState();
}

void ZuTGalleryViewController::buildGallery()
{
    int width = static_cast<int>(m_scrlView->bounds().width());
    int left = (width - 292) / 2;
    m_thumbViewArray.assign(m_modelNum, nullptr);
    m_thumbImageArray.assign(m_modelNum, nullptr);
    for (int i = 0; i < m_modelNum; ++i) {
        // Newest first.
        int p = m_modelNum - 1 - i;
        auto cell = std::make_shared<os::View>(
            os::Rect(left + (p % 4) * CellPitch, (p / 4) * CellPitch + 8, CellSize, CellSize));
        auto thumbnail = std::make_shared<ZuTGalleryItemButton>(os::Rect(0, 0, CellSize, CellSize));
        thumbnail->setTag(i);
        thumbnail->setContentMode(os::ContentMode::ScaleToFill);
        thumbnail->setImage(app::SavedFaces::getThumbImageUpdated(i, m_modelTableRef));
        thumbnail->setBackgroundImage(os::Image::named("border_photo"));
        thumbnail->addAction([this](os::Control& sender) { galleryItemPressed(sender.tag()); });
        cell->addSubview(thumbnail);
        m_scrlView->addSubview(cell);
        m_thumbViewArray[i] = std::move(cell);
        m_thumbImageArray[i] = std::move(thumbnail);
    }
    m_scrlView->setContentSize({double(width), double((m_modelNum / 4 + 1) * CellPitch + 8 + 12)});
}

void ZuTGalleryViewController::destroyGallery()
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

void ZuTGalleryViewController::updateModelNum(int modelNum, std::vector<std::string> modelTable)
{
    m_modelNum = modelNum;
    m_modelTableRef = std::move(modelTable);
}

ZuTGalleryItemButton* ZuTGalleryViewController::thumbnailButton(int index) const
{
    return index >= 0 && index < int(m_thumbImageArray.size()) ? m_thumbImageArray[index].get() : nullptr;
}

os::Button* ZuTGalleryViewController::deleteButton(int index) const
{
    return index >= 0 && index < int(m_thumbBtnArray.size()) ? m_thumbBtnArray[index].get() : nullptr;
}

void ZuTGalleryViewController::updateEditButtonState()
{
    // Only a face besides the sample face can be deleted.
    m_editBtn->setEnabled(m_modelNum > 1);
}

void ZuTGalleryViewController::galleryItemPressed(int index)
{
    if (!beginLeaving())
        return;
    if (m_delegate)
        m_delegate->ZuTGalleryViewControllerSelected(index);
    slideOutLeft([this] {
        if (m_delegate)
            m_delegate->ZuTGalleryViewControllerSelectedNext();
    });
}

void ZuTGalleryViewController::backPressed()
{
    if (!beginLeaving())
        return;
    if (m_delegate)
        m_delegate->ZuTGalleryViewControllerBackPressed();
    slideOutRight([this] {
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
        addXBtns();
    } else {
        m_editBtn->setTitle(os::localizedString("btedit"));
        m_editBtn->setBackgroundImage(os::Image::named("bt_normal.png"));
        removeXBtns();
        updateEditButtonState();
    }
}

// Edit mode: no thumbnail opens its face (the sample face's neither, also
// when it is the only face left); every other face gets a delete button
// over its top-right corner.
void ZuTGalleryViewController::addXBtns()
{
    m_thumbBtnArray.assign(m_modelNum, nullptr);
    for (int i = 0; i < m_modelNum; ++i) {
        if (!m_thumbViewArray[i])
            continue;
        m_thumbImageArray[i]->setEnabled(false);
        if (i == 0)
            continue;
        auto button = std::make_shared<os::Button>(os::Rect(39, -4, 29, 30));
        button->setBackgroundColor(os::Paint::clear());
        button->setImage(os::Image::named("x.png"));
        button->setTag(i);
        button->addAction([this](os::Control& sender) { deleteSelected(sender.tag()); });
        m_thumbViewArray[i]->addSubview(button);
        m_thumbBtnArray[i] = std::move(button);
    }
}

void ZuTGalleryViewController::removeXBtns()
{
    for (int i = 0; i < int(m_thumbViewArray.size()); ++i) {
        if (m_thumbImageArray[i])
            m_thumbImageArray[i]->setEnabled(true);
        if (i < int(m_thumbBtnArray.size()) && m_thumbBtnArray[i])
            m_thumbBtnArray[i]->removeFromSuperview();
    }
    m_thumbBtnArray.clear();
}

void ZuTGalleryViewController::deleteSelected(int index)
{
    m_deleteIndex = index;
    auto alert = std::make_shared<os::AlertView>("", os::localizedString("Delete this face ?"), this,
        os::localizedString("Cancel"), std::vector<std::string>{os::localizedString("Yes")});
    alert->setTag(DeleteAlertTag);
    alert->show();
    m_deleteAlert = alert;
}

void ZuTGalleryViewController::alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex)
{
    if (alertView.tag() == DeleteAlertTag && buttonIndex == 1)
        deleteProcess();
}

void ZuTGalleryViewController::deleteProcess()
{
    destroyGallery();
    if (m_delegate)
        m_delegate->ZuTGalleryViewControllerDeleteSelected(m_deleteIndex);
    buildGallery();
    addXBtns();
}
