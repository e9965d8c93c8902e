// Keychain files of the sandbox: any bytes are refused or read into items
// that write and read back as the same items.
#include "os/services/KeychainFileStore.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto items = os::parseKeychainFile(std::span<const uint8_t>(data, size));
    if (!items)
        return 0;
    for (const os::GenericPasswordItem& item : *items)
        fuzz::check(!item.service.empty() && !item.account.empty(), "an item without service or account was read");
    os::Bytes written = os::keychainFileBytes(*items);
    auto again = os::parseKeychainFile(written);
    fuzz::check(again.has_value(), "a written keychain file does not read");
    fuzz::check(*again == *items, "a written keychain file reads back as other items");
    return 0;
}
