/*
 * Switches the process to a throwaway home and back, dropping the shared objects tied to the home
 * being left.
 */
#include "os/data/TemporaryHome.h"

#include "os/core/assertion.h"
#include "os/data/Localization.h"
#include "os/data/UserDefaults.h"

#include <cstdlib>
#include <system_error>

namespace os {

TemporaryHome::TemporaryHome()
{
    if (const char* previous = std::getenv("VESPERINE_HOME"))
        m_previous = previous;
    std::string pattern = (std::filesystem::temp_directory_path() / "vesperine-home-XXXXXX").string();
    // mkdtemp fills in the X letters in place, so `pattern` holds the real path afterwards.
    char* made = mkdtemp(pattern.data());
    OS_ASSERT(made != nullptr);
    m_path = pattern;
    UserDefaults::resetStandard();
    Localization::resetShared();
    setenv("VESPERINE_HOME", m_path.c_str(), 1);
}

TemporaryHome::~TemporaryHome()
{
    // Must precede the removal: writing out changed defaults would create the folder again.
    UserDefaults::resetStandard();
    Localization::resetShared();
    if (m_previous)
        setenv("VESPERINE_HOME", m_previous->c_str(), 1);
    else
        unsetenv("VESPERINE_HOME");
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

}
