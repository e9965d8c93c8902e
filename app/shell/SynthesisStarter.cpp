/*
 * Creates the shared synthesis controller under a mutex held for the whole attempt, so a second
 * caller waits and then receives the first one's result. Reading the controller or the error takes
 * the same lock.
 */
#include "app/shell/SynthesisStarter.h"

#include "os/core/log.h"

std::shared_ptr<LocalSynthesis> SynthesisStarter::start(LocalSynthesisDelegate* delegate)
{
    std::lock_guard lock(m_mutex);
    // The existing controller keeps the delegate of the call that made it; this call's `delegate`
    // is not used.
    if (m_synthesis)
        return m_synthesis;
    const std::string directory = LocalSynthesis::getTemporaryDirectory();
    os::logDebug("tmpdir = %s", directory.c_str());
    os::Error error;
    auto synthesis = LocalSynthesis::initWithSavedDirectory(directory, &error);
    if (!synthesis) {
        os::logWarning("the face engine cannot start: %s", error.localizedDescription().c_str());
        m_startError = std::move(error);
        return nullptr;
    }
    synthesis->setDelegate(delegate);
    auto parameter = synthesis->faceParameter();
    parameter->setIsDrillEyes(m_drillEyes);
    parameter->setExpandLevel(24);
    parameter->setBokashiLevel(96);
    parameter->setModelSize(512);
    parameter->setTextureSize(512);
    parameter->setY(10.0f);
    parameter->setScale(10.0f);
    synthesis->setUseAlertDialog(false);
    parameter->setIsFilterUsed(false);
    synthesis->setContourImageFact(1.0f);
    // Stored only once every setting is in place, so synthesis() cannot return a half-configured
    // controller.
    m_synthesis = synthesis;
    return synthesis;
}

std::shared_ptr<LocalSynthesis> SynthesisStarter::synthesis() const
{
    std::lock_guard lock(m_mutex);
    return m_synthesis;
}

os::Error SynthesisStarter::startError() const
{
    std::lock_guard lock(m_mutex);
    return m_startError;
}
