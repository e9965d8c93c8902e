/*
 * Has libuuid make a random UUID and write it out as 36 characters plus a closing null.
 */
#include "os/core/uuid.h"

#include <uuid/uuid.h>

namespace os {

std::string newUUIDString()
{
    uuid_t id;
    uuid_generate_random(id);
    char text[37];
    uuid_unparse_upper(id, text);
    return text;
}

}
