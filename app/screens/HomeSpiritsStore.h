#pragma once

// The home screen's spirits store: it slides in from the right as the home
// screen slides out to the left, and both slide back when it closes. Until
// the store's products are known, opening asks the shared store object for
// them and the store screen comes with the answer; the part is the store
// object's delegate only until then. A part the home screen holds. Main
// thread.

#include "app/kit/ScreenSlide.h"
#include "app/kit/StoreLink.h"
#include "app/screens/ZuTGetBloodViewController.h"
#include "app/state/ZuTCommonParts.h"

#include "os/ui/ViewController.h"

#include <functional>
#include <memory>

class HomeSpiritsStore : public ZuTGetBloodViewControllerDelegate, public ZuTCommonPartsDelegate {
public:
    // `host` is the home screen, whose view holds the store's and slides
    // with `hostSlide`.
    HomeSpiritsStore(os::ViewController& host, app::ScreenSlide& hostSlide)
        : m_host(host)
        , m_hostSlide(hostSlide)
        , m_link(*this, nullptr)
    {
    }
    ~HomeSpiritsStore() override;
    HomeSpiritsStore(const HomeSpiritsStore&) = delete;
    HomeSpiritsStore& operator=(const HomeSpiritsStore&) = delete;

    // The store has closed: the spirit count may have changed.
    std::function<void()> onClosed;

    // The shared store object (not owned: it lives for the process).
    ZuTCommonParts* commonParts() const { return m_link.commonParts(); }
    void setCommonParts(ZuTCommonParts* commonParts) { m_link.setCommonParts(commonParts); }
    // Opens the store, or asks for its products first.
    void open();
    // No store message reaches the part after this.
    void resignStoreDelegate() { m_link.resign(); }

    ZuTGetBloodViewController* screen() const { return m_getbloodVC.get(); }

    void ZuTCommonPartsProductInitializationResult(bool productsAvailable) override;
    void ZuTGetBloodViewControllerClose() override;

private:
    // Animates `changes` over a slide of the home screen and runs `next` at
    // its end, while the home screen lives.
    void slide(const std::function<void()>& changes, std::function<void()> next);
    void closeNext();

    os::ViewController& m_host;
    app::ScreenSlide& m_hostSlide;
    app::StoreLink m_link;
    std::shared_ptr<ZuTGetBloodViewController> m_getbloodVC;
};
