/*
 * Asks before a face is deleted and passes a Yes back to the owner. deleteSelected stores the
 * index and shows the alert; the dismissal callback later reads that index.
 */
#include "display/GalleryDeletion.h"

#include "os/data/Localization.h"

#include <string>
#include <vector>

GalleryDeletion::GalleryDeletion(std::function<void(int index)> confirmed)
    : m_confirmed(std::move(confirmed))
{
}

GalleryDeletion::~GalleryDeletion()
{
    // The alert may outlive this object, so its delegate is cleared before it can call back into
    // freed memory.
    if (auto alert = m_deleteAlert.lock())
        alert->setDelegate(nullptr);
}

void GalleryDeletion::deleteSelected(int index)
{
    m_deleteIndex = index;
    auto alert = std::make_shared<os::AlertView>("", os::localizedString("Delete this face ?"), this,
        os::localizedString("Cancel"), std::vector<std::string>{os::localizedString("Yes")});
    alert->setTag(DeleteAlertTag);
    alert->show();
    m_deleteAlert = alert;
}

void GalleryDeletion::alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex)
{
    if (alertView.tag() == DeleteAlertTag && buttonIndex == 1)
        m_confirmed(m_deleteIndex);
}
