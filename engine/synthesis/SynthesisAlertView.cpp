/*
 * Provides alert and spinner objects that write their steps to the debug log, and holds the
 * process-wide factory from which views are made. A caller takes the factory from
 * synthesisAlertFactory and asks it for views; an installed subclass answers the same two virtual
 * calls with its own. The factory pointer is shared between threads, so it is read and replaced
 * under one mutex.
 */
#include "engine/synthesis/SynthesisAlertView.h"

#include "os/core/log.h"

#include <mutex>

namespace {

class LoggingAlertView final : public SynthesisAlertView {
public:
    explicit LoggingAlertView(const SynthesisAlertContent& content)
        : m_message(content.message)
    {
    }
    void show() override { os::logDebug("progress alert shown: %s", m_message.c_str()); }
    void setMessage(const std::string& message) override
    {
        m_message = message;
        os::logDebug("progress alert: %s", m_message.c_str());
    }
    void dismiss(int buttonIndex, bool) override { os::logDebug("progress alert closed with button %d", buttonIndex); }

private:
    std::string m_message;
};

class LoggingActivityIndicator final : public SynthesisActivityIndicator {
public:
    void start(SynthesisAlertView&, float, float) override { os::logDebug("progress spinner started"); }
    void stop() override { os::logDebug("progress spinner stopped"); }
};

std::mutex s_factoryMutex;
std::shared_ptr<SynthesisAlertFactory> s_factory;

} // namespace

std::shared_ptr<SynthesisAlertView> SynthesisAlertFactory::makeAlertView(const SynthesisAlertContent& content)
{
    return std::make_shared<LoggingAlertView>(content);
}

std::shared_ptr<SynthesisActivityIndicator> SynthesisAlertFactory::makeActivityIndicator()
{
    return std::make_shared<LoggingActivityIndicator>();
}

void setSynthesisAlertFactory(std::shared_ptr<SynthesisAlertFactory> factory)
{
    std::lock_guard lock(s_factoryMutex);
    s_factory = std::move(factory);
}

std::shared_ptr<SynthesisAlertFactory> synthesisAlertFactory()
{
    std::lock_guard lock(s_factoryMutex);
    // Made on first use and again after a null was installed, so the result is never null.
    if (!s_factory)
        s_factory = std::make_shared<SynthesisAlertFactory>();
    // The returned copy keeps this factory alive even if another one is installed meanwhile.
    return s_factory;
}
