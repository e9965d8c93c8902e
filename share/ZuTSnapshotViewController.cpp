#include "share/ZuTSnapshotViewController.h"

ZuTSnapshotViewController::ZuTSnapshotViewController(std::shared_ptr<os::Image> image)
    : m_image(std::move(image))
{
}

void ZuTSnapshotViewController::viewDidLoad()
{
    SharePreviewScreen::viewDidLoad();
    m_preview->setImage(m_image);
}

void ZuTSnapshotViewController::closeBegan()
{
    if (m_delegate)
        m_delegate->ZuTSnapshotViewControllerClose();
}

void ZuTSnapshotViewController::closeEnded()
{
    if (m_delegate)
        m_delegate->ZuTSnapshotViewControllerCloseAndFadeOutDone();
}
