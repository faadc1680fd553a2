/*
 * Creates a temporary file in the target's folder, fills it, sets its mode and renames it into
 * place; a failed step skips the later ones, except closing.
 */
#include "shellext/SafeWrite.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace farrowdeck::shellext {

bool writeEntryFile(const std::string& path, const std::string& text, unsigned mode, std::string& problem)
{
    const std::size_t slash = path.rfind('/');
    // Same folder, because rename() cannot cross file systems. "/a/b" becomes "/a/.b.XXXXXX",
    // whose last six characters mkstemp() replaces.
    std::string temporary = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        problem = "cannot create a file beside " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    std::size_t written = 0;
    while (ok && written < text.size()) {
        const ssize_t put = ::write(fd, text.data() + written, text.size() - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            ok = false;
        else
            written += static_cast<std::size_t>(put);
    }
    // mkstemp() creates the file for its owner only, so the wanted mode is set before the final
    // name appears.
    ok = ok && ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        problem = "cannot write " + path + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
    }
    return ok;
}

}  // namespace farrowdeck::shellext
