#include "app/screens/HomeSpiritsStore.h"

#include "app/state/shared_state.h"

#include "os/core/log.h"
#include "os/ui/View.h"

HomeSpiritsStore::~HomeSpiritsStore()
{
    if (m_getbloodVC)
        m_getbloodVC->setDelegate(nullptr);
}

void HomeSpiritsStore::open()
{
    if (!iapEnabled || !productsResponseReceived || !productsAvailable) {
        if (app::StoreSide* store = m_link.listen())
            store->initStoreItems();
        return;
    }
    if (!m_getbloodVC)
        m_getbloodVC = std::make_shared<ZuTGetBloodViewController>(m_link.commonParts());
    m_getbloodVC->setDelegate(this);
    const auto& store = m_getbloodVC->view();
    if (!store->superview())
        m_host.view()->addSubview(store);
    store->setFrame({320, 0, 320, screenHeight});
    slide(
        [this] {
            m_host.view()->setFrame({-320, 0, 320, screenHeight});
        },
        [this] {
            m_hostSlide.setIn();
            if (m_getbloodVC)
                m_getbloodVC->view()->setFrame({0, 0, 320, screenHeight});
        });
}

void HomeSpiritsStore::ZuTCommonPartsProductInitializationResult(bool productsAvailable)
{
    // The answer to the request of open: nothing more to hear.
    resignStoreDelegate();
    if (!productsAvailable) {
        os::log("store cannot be initialized");
        return;
    }
    if (!m_getbloodVC)
        m_getbloodVC = std::make_shared<ZuTGetBloodViewController>();
    m_getbloodVC->setDelegate(this);
    m_getbloodVC->setCommonParts(m_link.commonParts());
    const auto& store = m_getbloodVC->view();
    if (!store->superview())
        m_host.view()->addSubview(store);
}

void HomeSpiritsStore::ZuTGetBloodViewControllerClose()
{
    if (!m_getbloodVC)
        return;
    m_host.view()->setFrame({-320, 0, 320, screenHeight});
    m_getbloodVC->view()->setFrame({320, 0, 320, screenHeight});
    slide([this] { m_hostSlide.setIn(); }, [this] { closeNext(); });
}

void HomeSpiritsStore::slide(const std::function<void()>& changes, std::function<void()> next)
{
    m_hostSlide.animationStopSelector = std::move(next);
    m_hostSlide.animateWithStopSelector(app::ScreenSlide::Duration, changes);
}

void HomeSpiritsStore::closeNext()
{
    if (m_getbloodVC) {
        m_getbloodVC->view()->removeFromSuperview();
        m_getbloodVC->setDelegate(nullptr);
        m_getbloodVC.reset();
    }
    if (onClosed)
        onClosed();
}
