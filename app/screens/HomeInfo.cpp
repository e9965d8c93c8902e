#include "app/screens/HomeInfo.h"

HomeInfo::~HomeInfo()
{
    if (m_infoVC)
        m_infoVC->setDelegate(nullptr);
}

void HomeInfo::show()
{
    if (m_infoVC)
        return;
    m_infoVC = std::make_shared<ZuTInfoViewController>();
    m_infoVC->setDelegate(this);
    m_infoVC->setModalTransitionStyle(os::ModalTransitionStyle::FlipHorizontal);
    m_host.presentModalViewController(m_infoVC, true);
    m_displaying = true;
}

void HomeInfo::siblingsChanged()
{
    if (m_infoVC)
        m_infoVC->updateIconStatus();
}

void HomeInfo::ZuTInfoViewControllerBack()
{
    if (!m_displaying)
        return;
    m_displaying = false;
    std::weak_ptr<os::ViewController> host = m_host.weak_from_this();
    m_host.dismissViewControllerAnimated(true, [this, host] {
        if (host.lock())
            m_infoVC.reset();
    });
}
