#pragma once

#include <string>

namespace os {

// A new random UUID in its 36-character upper-case text form,
// e.g. "1B4E28BA-2FA1-11D2-883F-0016D3CCA427".
std::string newUUIDString();

}
