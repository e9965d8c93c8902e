#include "share/ZuTSnapshotViewController.h"

#include "share/share_mail.h"

#include "os/ui/photo_album.h"

ZuTSnapshotViewController::ZuTSnapshotViewController(std::shared_ptr<os::Image> image)
    : SharePreviewScreen(ShareSettings::Kind::Snapshot,
          {.uploadTarget = "Microblog", .saved = "Photo saved to Camera Roll", .notSaved = "photo not saved"})
    , m_image(std::move(image))
{
    initNext(false);
}

void ZuTSnapshotViewController::viewDidLoad()
{
    SharePreviewScreen::viewDidLoad();
    m_previewView->setImage(m_image);
}

void ZuTSnapshotViewController::willChangeToShare()
{
    if (m_delegate)
        m_delegate->ZuTSnapshotViewWillChangeToShare();
}

void ZuTSnapshotViewController::didChangeToPreview()
{
    if (m_delegate)
        m_delegate->ZuTSnapshotViewDidChangedToPreview();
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

std::filesystem::path ZuTSnapshotViewController::saveToAlbum(os::Error& error)
{
    if (!m_image) {
        error = os::Error::withMessage("org.vesperine.share", 1, "no snapshot");
        return {};
    }
    return os::saveImageToPhotoAlbum(*m_image, &error);
}

std::shared_ptr<os::MailComposer> ZuTSnapshotViewController::makeMail(bool preview, std::vector<std::string> to)
{
    if (!m_image)
        return nullptr;
    return share::makeSnapshotMail(
        *m_image, preview ? share::MailOrigin::PreviewButton : share::MailOrigin::ShareSequence, std::move(to));
}

std::unique_ptr<ShareSocialUpload> ZuTSnapshotViewController::startSocialUpload(
    SocialNet& session, const std::string& caption, ShareSocialUpload::Finished finished)
{
    return ShareSocialUpload::uploadSnapshot(session, m_image, caption, std::move(finished));
}

void ZuTSnapshotViewController::uploadTarget()
{
    // The microblog's sign-in is not kept on this screen yet, so its target
    // stays invalid and the sequence ends with the social network's result.
    endUploadStep();
    allProcessFinished(snUploaded());
}

void ZuTSnapshotViewController::uploadSettingPressed() { }

void ZuTSnapshotViewController::uploadSignInPressed() { }
