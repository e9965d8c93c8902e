/*
 * Runs the C++ ABI's demangler, whose malloc'd result is released with free; a null name gives an
 * empty string.
 */
#include "os/core/demangle.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace os {

std::string demangle(const char* mangled)
{
    if (!mangled)
        return {};
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? demangled.get() : mangled;
}

}
