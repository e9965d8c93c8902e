#pragma once

// How the synthesis controller's runs tell their progress: the state the
// progress alert names, the cancel request, the delegate's progress codes
// and, in alert mode, the controller's own progress alert, whose steps run on
// the main thread. A part of LocalSynthesis; the runs (FaceRuns) report
// through it.

#include "engine/synthesis/LocalSynthesisDelegate.h"
#include "engine/synthesis/SynthesisAlertView.h"
#include "engine/synthesis/synthesis_codes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class LocalSynthesis;

class RunProgress {
public:
    // `owner` is the controller whose part this is: the delegate's messages
    // name it, and alert steps keep it alive until they have run.
    explicit RunProgress(LocalSynthesis& owner);

    LocalSynthesisDelegate* delegate() const { return m_delegate; }
    void setDelegate(LocalSynthesisDelegate* delegate) { m_delegate = delegate; }
    int32_t state() const { return m_state; }
    void setState(int32_t state) { m_state = state; }
    bool isCancelled() const { return m_cancelled; }
    void setCancelled(bool cancelled) { m_cancelled = cancelled; }
    bool useAlertDialog() const { return m_useAlertDialog; }
    void setUseAlertDialog(bool value) { m_useAlertDialog = value; }

    std::shared_ptr<SynthesisAlertView> alertView() const;
    void setAlertView(std::shared_ptr<SynthesisAlertView> alertView);
    std::shared_ptr<SynthesisActivityIndicator> indicatorView() const;
    void setIndicatorView(std::shared_ptr<SynthesisActivityIndicator> indicatorView);
    // The localised text of the current state for the progress alert.
    std::string alertMessage() const;

    // Steps of a run, on its worker thread.

    // The run's start: in alert mode the alert is shown (not waited for).
    void begin();
    // Sets `state`; then, unless the run was cancelled (not tested at a
    // run's first step), shows the state in the alert (alert mode) or sends
    // `code`.
    void report(int32_t state, int32_t code, bool testCancel = true);
    // Alert mode only: tells the delegate the run has started.
    void announceStart();
    // Sends a progress code whatever the mode.
    void tellProgress(int32_t code);
    // Alert mode: closes the alert and waits for it; at the end of a
    // successful run (`succeeded`) the delegate hears of it.
    void closeAlert(bool succeeded);
    // Shows an alert with `message` and an "OK" button (main thread, not
    // waited for).
    void popupMessage(const std::string& message);
    // The end of a run that could not be carried out or was cancelled: the
    // alert is closed (alert mode, unless cancelled), then endCancelled.
    void endUnfinished();
    // The end of a cancelled run: idle, the cancel request cleared, the
    // spinner stopped (alert mode).
    void endCancelled();
    // Idle, the cancel request cleared.
    void goIdle();

private:
    // Alert steps, on the main thread.
    void showAlert();
    void updateMessage();
    void stopIndicator();
    void dismissAlert();
    void finishAlert();
    void performAlertStep(void (RunProgress::*step)(), bool wait);
    template<typename Message>
    void tellDelegate(Message&& message);

    LocalSynthesis& m_owner;
    std::atomic<LocalSynthesisDelegate*> m_delegate = nullptr;
    std::atomic<int32_t> m_state = SynthesisState::Idle;
    std::atomic<bool> m_cancelled = false;
    std::atomic<bool> m_useAlertDialog = true;
    mutable std::mutex m_mutex; // guards the alert and the spinner
    std::shared_ptr<SynthesisAlertView> m_alertView;
    std::shared_ptr<SynthesisActivityIndicator> m_indicatorView;
};
