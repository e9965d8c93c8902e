/* Preloaded (LD_PRELOAD) into a program by tests: the web engine's page
 * processes it starts end as they start, before they can tell the program
 * their process id, as a page process that cannot start does. Every other
 * program that loads it is left alone. */

#include <string.h>
#include <unistd.h>

extern char* program_invocation_short_name;

__attribute__((constructor)) static void endPageProcesses(void)
{
    if (strcmp(program_invocation_short_name, "WebKitWebProcess") == 0)
        _exit(1);
}
