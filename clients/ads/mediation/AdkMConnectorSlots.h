#pragma once

#include <memory>
#include <vector>

class AdkMAdNetworkConnectorImpl;
class AdkMDelegate;

// The connectors a mediation manager keeps: the one of the network asked
// last (requesting), the one whose ad is on show (received), and the click
// ping already sent for the ad on show. A connector let go is kept until a
// later run-loop turn, as it (and its adapter) may be on the stack,
// reporting. Main thread.
class AdkMConnectorSlots {
public:
    using Pointer = std::shared_ptr<AdkMAdNetworkConnectorImpl>;

    AdkMConnectorSlots();
    // Detaches both connectors and lets them go on a later run-loop turn.
    ~AdkMConnectorSlots();
    AdkMConnectorSlots(const AdkMConnectorSlots&) = delete;
    AdkMConnectorSlots& operator=(const AdkMConnectorSlots&) = delete;

    const Pointer& requesting() const { return m_requesting; }
    const Pointer& received() const { return m_received; }

    // `connector` becomes the requesting one; the one before is let go
    // without being detached.
    void setRequesting(Pointer connector);
    // The requesting connector becomes the received one; the one on show
    // before is detached and let go.
    void receiveRequesting();
    // Lets the requesting connector go, detached first unless it is the
    // one on show.
    void dropRequesting(bool detach);
    // Gives both connectors the manager's delegate.
    void setDelegate(AdkMDelegate* delegate);
    // Tells both adapters to stop calling back and detaches both.
    void stopBoth();
    // Whether a click ping is due for the ad on show: true once per
    // received connector.
    bool takeClick();

private:
    void release(Pointer& connector);

    Pointer m_requesting;
    Pointer m_received;
    std::weak_ptr<AdkMAdNetworkConnectorImpl> m_clicked;
    std::vector<Pointer> m_released;
    // Checked by the scheduled release: gone with the slots.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};
