#pragma once

#include "app/kit/StorePack.h"
#include "app/kit/StoreWork.h"
#include "app/kit/TopBar.h"
#include "app/screens/StoreRestore.h"

#include "os/ui/Layout.h"
#include "os/ui/ViewController.h"

#include <array>
#include <memory>
#include <string>

class ZuTGetBloodViewControllerDelegate {
public:
    virtual ~ZuTGetBloodViewControllerDelegate() = default;
    // The back button, or a restore the user has acknowledged: the owner
    // removes the screen.
    virtual void ZuTGetBloodViewControllerClose() = 0;
};

// The spirits store: packs of 10 and 30 spirits and unlimited spirits with
// the store's titles and prices, the spirit count ("∞" while unlimited), a
// restore button and a back button. A restore that brings purchases back
// says so in one alert and then closes the screen.
class ZuTGetBloodViewController : public os::ViewController {
public:
    explicit ZuTGetBloodViewController(ZuTCommonParts* commonParts = nullptr);

    ZuTGetBloodViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTGetBloodViewControllerDelegate* delegate) { m_delegate = delegate; }
    // The shared store object (not owned: it lives for the process).
    ZuTCommonParts* commonParts() const { return m_store.commonParts(); }
    void setCommonParts(ZuTCommonParts* commonParts) { m_store.setCommonParts(commonParts); }

    os::Layout layout() override;
    void viewDidLoad() override;

    void reloadNumbers();
    void updateVirusLabel();

    void addVirus10ButtonPressed();
    void addVirus30ButtonPressed();
    void addVirusInfButtonPressed();
    void restorePressed();
    void closeButtonPressed();

    const std::string& virusItemID() const { return m_store.product(); }
    os::Label* virusCountLabel() const { return m_virusCountLabel.get(); }
    // The screen's work with the store object, for tests.
    app::StoreWork& storeWork() { return m_store; }

private:
    void close();

    ZuTGetBloodViewControllerDelegate* m_delegate = nullptr;
    app::StoreWork m_store;
    app::TopBar m_topBar;
    std::shared_ptr<os::Label> m_virusCountLabel;
    // The packs of 10, of 30 and of unlimited spirits.
    std::array<app::StorePack, 3> m_packs;
    StoreRestore m_restore;
    std::shared_ptr<os::Label> m_instUnderBar;
    bool m_closed = false;
};
