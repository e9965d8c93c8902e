// The list of every class of the feed client, entered into the shared
// registry at start-up.
#include "clients/feed/SynClassRegistry.h"
#include "clients/feed/SynObject.h"

#include <mutex>

void registerFeedClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        SynClassRegistry& registry = SynClassRegistry::shared();
        registry.addClass(SynObject::staticClass());
    });
}
