#pragma once

#include "os/ui/AlertView.h"
#include "os/ui/Button.h"
#include "os/ui/Layout.h"

#include <functional>
#include <memory>

// The spirits store's restore: its button, and the one "restored" alert of
// a restore under way, however many products it brings back. The alert's
// OK tells onAcknowledged.
class StoreRestore : public os::AlertViewDelegate {
public:
    StoreRestore() = default;
    ~StoreRestore() override;
    StoreRestore(const StoreRestore&) = delete;
    StoreRestore& operator=(const StoreRestore&) = delete;

    std::function<void()> onAcknowledged;

    // The button's place in the store's layout; `press` starts the restore.
    os::LayoutItem row(std::function<void()> press);
    const std::shared_ptr<os::Button>& button() const { return m_button; }
    void showTitle();

    // A product came back: shows the alert unless it is up already.
    void announce();

    void alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex) override;

    static constexpr int RestoredAlertTag = 2;

private:
    std::shared_ptr<os::Button> m_button;
    std::weak_ptr<os::AlertView> m_alert;
};
