#pragma once

#include "display/ZuTGalleryScrollView.h"

#include "app/kit/SlidingScreen.h"
#include "app/kit/ZuTGalleryItemButton.h"

#include "os/ui/AlertView.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"

#include <memory>
#include <string>
#include <vector>

class ZuTGalleryViewControllerDelegate {
public:
    virtual ~ZuTGalleryViewControllerDelegate() = default;
    // A thumbnail was tapped (face index, 0 the sample face); the gallery
    // slides out to the left, then ...Next.
    virtual void ZuTGalleryViewControllerSelected(int index) = 0;
    virtual void ZuTGalleryViewControllerSelectedNext() = 0;
    // The back button; the gallery slides out to the right, then ...Next.
    virtual void ZuTGalleryViewControllerBackPressed() = 0;
    virtual void ZuTGalleryViewControllerBackPressedNext() = 0;
    // The user confirmed deleting the face: the receiver deletes it and,
    // before returning, hands the gallery the new table (updateModelNum).
    virtual void ZuTGalleryViewControllerDeleteSelected(int index) = 0;
};

// The saved faces as a grid of 64 x 64 thumbnails, four to a row, newest
// first (the sample face last). A tap opens a face; in edit mode every face
// but the sample face has a delete button and no thumbnail opens.
class ZuTGalleryViewController : public app::SlidingScreen, public os::AlertViewDelegate {
public:
    // modelNum faces of `modelTable`, the saved-face table (the sample face
    // first).
    ZuTGalleryViewController(int modelNum, std::vector<std::string> modelTable);
    ~ZuTGalleryViewController() override;

    ZuTGalleryViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTGalleryViewControllerDelegate* delegate) { m_delegate = delegate; }

    os::Layout layout() override;
    void viewDidLoad() override;

    // The table after a deletion.
    void updateModelNum(int modelNum, std::vector<std::string> modelTable);

    void backPressed();
    void editPressed();
    void galleryItemPressed(int index);
    void deleteSelected(int index);
    void alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex) override;

    bool editOn() const { return m_editOn; }
    int modelNum() const { return m_modelNum; }
    ZuTGalleryScrollView* scrollView() const { return m_scrlView.get(); }
    os::Button* editButton() const { return m_editBtn.get(); }
    // The thumbnail and the delete button of face `index`, or null.
    ZuTGalleryItemButton* thumbnailButton(int index) const;
    os::Button* deleteButton(int index) const;

    static constexpr int DeleteAlertTag = 0;
    // The grid: cells of 64 points, 76 apart.
    static constexpr int CellSize = 64;
    static constexpr int CellPitch = 76;

private:
    void initView();
    void buildGallery();
    void destroyGallery();
    void updateEditButtonState();
    void addXBtns();
    void removeXBtns();
    void deleteProcess();

    ZuTGalleryViewControllerDelegate* m_delegate = nullptr;
    int m_modelNum;
    int m_deleteIndex = -1;
    std::vector<std::string> m_modelTableRef;
    std::shared_ptr<os::View> m_topbar;
    std::shared_ptr<os::Button> m_editBtn, m_backBtn;
    std::shared_ptr<ZuTGalleryScrollView> m_scrlView;
    std::shared_ptr<os::Label> m_topTitle;
    bool m_editOn = false;
    // By face index; the delete buttons while in edit mode (none for the
    // sample face).
    std::vector<std::shared_ptr<os::View>> m_thumbViewArray;
    std::vector<std::shared_ptr<ZuTGalleryItemButton>> m_thumbImageArray;
    std::vector<std::shared_ptr<os::Button>> m_thumbBtnArray;
    std::weak_ptr<os::AlertView> m_deleteAlert;
};
