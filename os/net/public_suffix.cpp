#include "os/net/public_suffix.h"

#include <libpsl.h>

#include <string>

namespace os {

namespace {

// The newest list the system has (the distribution's file, else the one
// built into the library); null when there is none.
const psl_ctx_t* suffixList()
{
    static const psl_ctx_t* list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return list;
}

}

bool isPublicSuffix(std::string_view domain)
{
    if (domain.find('.') == std::string_view::npos)
        return true;
    const psl_ctx_t* list = suffixList();
    return list && psl_is_public_suffix2(list, std::string(domain).c_str(), PSL_TYPE_ANY) != 0;
}

}
