#pragma once

// The snapshot share screen: shows the snapshot the display screen took, a
// 320 x 480 opaque picture of the face, and holds it for its whole life. Its
// share form sends the picture by mail, to the social network and to the
// microblog (see SharePreviewScreen for the states and the sequence).

#include "share/SharePreviewScreen.h"

#include "os/graphics/Image.h"

#include <memory>

class ZuTSnapshotViewControllerDelegate {
public:
    virtual ~ZuTSnapshotViewControllerDelegate() = default;
    // The screen starts moving to its share panel, and is back at its preview.
    virtual void ZuTSnapshotViewWillChangeToShare() { }
    virtual void ZuTSnapshotViewDidChangedToPreview() { }
    // The close button was pressed (before the closing animation), and the
    // closing animation has ended: the owner removes the screen.
    virtual void ZuTSnapshotViewControllerClose() = 0;
    virtual void ZuTSnapshotViewControllerCloseAndFadeOutDone() = 0;
    // Declared for the screens' protocol; never sent.
    virtual void ZuTSnapshotViewDidLoad() { }
};

class ZuTSnapshotViewController : public SharePreviewScreen {
public:
    // Loads the settings of "shareSnapshot.plist" with the social network's
    // and the microblog's sign-ins.
    explicit ZuTSnapshotViewController(std::shared_ptr<os::Image> image);

    ZuTSnapshotViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTSnapshotViewControllerDelegate* delegate) { m_delegate = delegate; }

    const std::shared_ptr<os::Image>& image() const { return m_image; }

    void viewDidLoad() override;

private:
    void willChangeToShare() override;
    void didChangeToPreview() override;
    void closeBegan() override;
    void closeEnded() override;
    std::filesystem::path saveToAlbum(os::Error& error) override;
    std::shared_ptr<os::MailComposer> makeMail(bool preview, std::vector<std::string> to) override;
    std::unique_ptr<ShareSocialUpload> startSocialUpload(
        SocialNet& session, const std::string& caption, ShareSocialUpload::Finished finished) override;
    void uploadTarget() override;
    void uploadSettingPressed() override;
    void uploadSignInPressed() override;

    ZuTSnapshotViewControllerDelegate* m_delegate = nullptr;
    std::shared_ptr<os::Image> m_image;
};
