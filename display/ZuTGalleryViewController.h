#pragma once

#include "display/GalleryDeletion.h"
#include "display/GalleryGrid.h"

#include "app/kit/ScreenSlide.h"
#include "os/ui/ViewController.h"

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
// but the sample face has a delete button and no thumbnail opens. The
// screen holds its grid (GalleryGrid) and the question before a face is
// deleted (GalleryDeletion).
class ZuTGalleryViewController : public os::ViewController {
public:
    // modelNum faces of `modelTable`, the saved-face table (the sample face
    // first).
    ZuTGalleryViewController(int modelNum, std::vector<std::string> modelTable);

    ZuTGalleryViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTGalleryViewControllerDelegate* delegate) { m_delegate = delegate; }

    os::Layout layout() override;
    void viewDidLoad() override;

    // The table after a deletion.
    void updateModelNum(int modelNum, std::vector<std::string> modelTable)
    {
        m_grid.updateModelNum(modelNum, std::move(modelTable));
    }

    void backPressed();
    void editPressed();
    void galleryItemPressed(int index);

    bool editOn() const { return m_editOn; }
    os::Button* editButton() const { return m_editBtn.get(); }
    // The grid: its table, scrolling view, thumbnails and delete buttons.
    const GalleryGrid& grid() const { return m_grid; }

private:
    void initView();
    void updateEditButtonState();
    void deleteProcess(int index);

    app::ScreenSlide m_slide{*this};
    ZuTGalleryViewControllerDelegate* m_delegate = nullptr;
    std::shared_ptr<os::View> m_topbar;
    std::shared_ptr<os::Button> m_editBtn, m_backBtn;
    std::shared_ptr<os::Label> m_topTitle;
    bool m_editOn = false;
    GalleryDeletion m_deletion{[this](int index) { deleteProcess(index); }};
    GalleryGrid m_grid;
};
