#include "os/services/network_interfaces.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <mutex>
#include <net/if_arp.h>
#include <sys/socket.h>

namespace os {

namespace {

std::mutex sourceMutex;
std::function<std::vector<LinkLevelAddress>()> addressSource;

std::vector<LinkLevelAddress> systemAddresses()
{
    std::vector<LinkLevelAddress> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return addresses;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        size_t length = std::min<size_t>(link->sll_halen, sizeof link->sll_addr);
        addresses.push_back(
            {entry->ifa_name, link->sll_hatype == ARPHRD_ETHER, Bytes(link->sll_addr, link->sll_addr + length)});
    }
    freeifaddrs(list);
    return addresses;
}

}

std::vector<LinkLevelAddress> linkLevelAddresses()
{
    std::function<std::vector<LinkLevelAddress>()> source;
    {
        std::lock_guard lock(sourceMutex);
        source = addressSource;
    }
    return source ? source() : systemAddresses();
}

void setLinkLevelAddressSource(std::function<std::vector<LinkLevelAddress>()> source)
{
    std::lock_guard lock(sourceMutex);
    addressSource = std::move(source);
}

}
