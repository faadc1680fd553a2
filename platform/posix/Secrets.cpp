#include "platform/Secrets.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace farrowdeck::platform {

void holdSecrets()
{
    // Not dumpable: no core at all, whatever core_pattern says (also a
    // pipe to a crash collector), and no ptrace by processes of the same
    // user. /proc/<pid> then belongs to root, but a process may still read
    // its own /proc/self. Where the system dumps even such processes
    // (fs.suid_dumpable = 2), a core limit of zero keeps a file core from
    // being written; its hard limit too, so nothing raises it again.
    (void)prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // Limits belong to the whole process: prlimit itself, without the C
    // library's round of every thread that setrlimit carries into the stub.
    const struct rlimit none = {0, 0};
    (void)syscall(SYS_prlimit64, 0, RLIMIT_CORE, &none, nullptr);
}

}  // namespace farrowdeck::platform
