/*
 * Passes the call site's details unchanged to the shared assertion handler.
 */
#include "clients/fetch/htk_programming_error.h"

#include "os/core/assertion.h"

void htkProgrammingError(const char* message, const char* function, const char* file, int line)
{
    os::assertionFailed(message, function, file, line);
}
