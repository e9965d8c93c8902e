#include "tests/support/environment.h"

#include <libintl.h>

#include <cstdlib>
#include <ctime>

namespace test_support {

EnvironmentScope::EnvironmentScope(std::string name, std::optional<std::string> value)
    : m_name(std::move(name))
{
    if (const char* previous = std::getenv(m_name.c_str()))
        m_previous = previous;
    set(value);
}

EnvironmentScope::EnvironmentScope(std::string name, const char* value)
    : EnvironmentScope(std::move(name), value ? std::optional<std::string>(value) : std::nullopt)
{
}

EnvironmentScope::~EnvironmentScope()
{
    set(m_previous);
}

void EnvironmentScope::set(const std::optional<std::string>& value)
{
    if (value)
        ::setenv(m_name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
    // The C library reads TZ once and keeps it until told again.
    if (m_name == "TZ")
        ::tzset();
    // Its messages (strerror's) are kept per locale once translated, with
    // no look at LANGUAGE again; setting the text domain anew is how it is
    // told that the language changed, so a test in one language leaves no
    // translated message to the next.
    if (m_name == "LANGUAGE" || m_name == "LC_ALL" || m_name == "LC_MESSAGES" || m_name == "LANG")
        ::textdomain(::textdomain(nullptr));
}

void EnvironmentScope::set(const char* value)
{
    set(value ? std::optional<std::string>(value) : std::nullopt);
}

} // namespace test_support
