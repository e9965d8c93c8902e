#pragma once

#include <string>

namespace os {

// The readable C++ name of a mangled symbol or type name ("N2os4ViewE" ->
// "os::View"); the text itself when it is not a mangled name.
std::string demangle(const char* mangled);

}
