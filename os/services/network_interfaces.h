#pragma once

#include "os/core/Value.h"

#include <functional>
#include <string>
#include <vector>

// The device's network interfaces at the link level.

namespace os {

struct LinkLevelAddress {
    std::string interfaceName; // as the system names it ("eth0", "en0")
    bool ethernet = false;     // an Ethernet-type (IEEE 802) interface
    Bytes hardwareAddress;     // as many bytes as the interface's address has
};

// One entry per interface with a link-level address, in the system's order;
// empty when the list cannot be read.
std::vector<LinkLevelAddress> linkLevelAddresses();

// Test hook: answers `source()` in place of the system's list from now on;
// null gives the system's list again.
void setLinkLevelAddressSource(std::function<std::vector<LinkLevelAddress>()> source);

}
