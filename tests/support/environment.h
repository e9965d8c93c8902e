// Environment variables set for the length of a test and restored after it.
#pragma once

#include <optional>
#include <string>

namespace test_support {

// Gives the variable `name` a value (or, with nullopt, removes it) for the
// life of the scope; the destructor restores what was there before, set or
// not. Scopes of one variable must end in the reverse order of their start.
class EnvironmentScope {
public:
    EnvironmentScope(std::string name, std::optional<std::string> value);
    // A null value removes the variable.
    EnvironmentScope(std::string name, const char* value);
    ~EnvironmentScope();
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

    // Changes the value again inside the scope (nullopt removes it).
    void set(const std::optional<std::string>& value);
    void set(const char* value);

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

} // namespace test_support
