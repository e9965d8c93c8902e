#pragma once

// Texts with values put in: the localised tables mark each place of a value
// with "%@", so a language can put it where its sentence needs it.

#include <initializer_list>
#include <string>
#include <string_view>

namespace app {

// `text` with each "%@" replaced by the next of `values`, left to right; a
// "%@" inside a value put in is left as it is. Places beyond the values stay
// "%@"; values beyond the places are dropped.
std::string formatText(std::string text, std::initializer_list<std::string_view> values);

}
