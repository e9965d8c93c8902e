#pragma once

// The snapshot preview-and-share screen: shows the snapshot the display
// screen took, a 320 x 480 opaque picture of the face, and owns it for as
// long as it shows and shares it. The share panel comes with the sharing
// screens; until then the screen previews the picture and closes.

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
    explicit ZuTSnapshotViewController(std::shared_ptr<os::Image> image);

    ZuTSnapshotViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTSnapshotViewControllerDelegate* delegate) { m_delegate = delegate; }

    const std::shared_ptr<os::Image>& image() const { return m_image; }

    void viewDidLoad() override;

private:
    void closeBegan() override;
    void closeEnded() override;

    ZuTSnapshotViewControllerDelegate* m_delegate = nullptr;
    std::shared_ptr<os::Image> m_image;
};
