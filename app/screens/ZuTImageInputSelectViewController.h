#pragma once

#include "app/kit/ScreenSlide.h"
#include "os/ui/ViewController.h"

#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"

#include <memory>

class ZuTImageInputSelectDelegate {
public:
    virtual ~ZuTImageInputSelectDelegate() = default;
    // 0 camera, 1 photo library, 2 social-network album; sent before the
    // screen starts to go, so the picker or album is already coming.
    virtual void ZutImageInputSelectMethodSelected(int method) = 0;
    // The back button; the screen slides out to the right.
    virtual void ZutImageInputSelectBack() = 0;
    // The screen has gone (after any choice or back): the owner removes it.
    virtual void ZutImageInputSelectBackNext() = 0;
};

// Where the face photo comes from: the camera, the photo library or the
// social-network album, or back to the home screen.
class ZuTImageInputSelectViewController : public os::ViewController {
public:
    enum Method { Camera = 0, Library = 1, SocialNetAlbum = 2 };

    // animationMode: 1 arrives from the right, 2 from the left, else it is
    // shown in place.
    explicit ZuTImageInputSelectViewController(int animationMode = 0)
        : m_animationMode(animationMode)
    {
    }

    ZuTImageInputSelectDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTImageInputSelectDelegate* delegate) { m_delegate = delegate; }

    os::Layout layout() override;
    void viewDidLoad() override;

    // Whether one of its ways out was taken: such a screen is not shown
    // again.
    bool isLeaving() const { return m_slide.isLeaving(); }

    void selectCameraPressed() { chooseAndFade(Camera); }
    void selectLibraryPressed() { chooseAndFade(Library); }
    void selectSocialNetPressed();
    void backPressed();
    void backPressedNext();

    // Fade of a camera or library choice: to this alpha over 0.3 s.
    static constexpr double ChosenAlpha = 0.8;

private:
    void chooseAndFade(Method method);

    app::ScreenSlide m_slide{*this};
    ZuTImageInputSelectDelegate* m_delegate = nullptr;
    std::shared_ptr<os::View> m_topbar, m_selectBase;
    std::shared_ptr<os::Label> m_topbartitle, m_labelPhotoInst, m_labelSelectInst;
    std::shared_ptr<os::Button> m_selectCamera, m_selectLibrary, m_selectSocialNet, m_backBtn;
    int m_animationMode;
};
