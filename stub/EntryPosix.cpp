// The Linux stub's entry: finds its own file through /proc and removes the
// temporary file when a signal ends it.

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "support/PathSplit.h"
#include "platform/posix/TerminatingSignals.h"
#include "stub/Stub.h"
#include "stub/Terminal.h"

namespace reader = farrowdeck::reader;
namespace stub = farrowdeck::stub;

namespace {

void onSignal(int signalNumber)
{
    reader::SetReader* setReader = stub::g_reader;
    if (setReader && setReader->tempActive) {
        // Relative to the folder the rebuild holds open, as it was made;
        // async-signal-safe, unlike the reader's io.
        unlinkat(static_cast<int>(setReader->tempFolder),
                 farrowdeck::paths::fileNameOf(setReader->tempPath, farrowdeck::paths::PosixSeparators), 0);
    }
    if (farrowdeck::io::MadeFolders* made = stub::g_madeFolders)
        farrowdeck::io::removeMadeFolders(made);
    stub::restoreTerminal();
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void installSignalHandlers()
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : farrowdeck::sys::TerminatingSignals)
        sigaction(signalNumber, &action, nullptr);
    // Past a file size limit, a write then fails and the temporary file is
    // removed, instead of the process being killed with it left behind.
    signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv)
{
    // A standard stream the launcher closed would lend its number to the
    // next file opened, the set's own one first: standard input would read
    // the set, and messages go to whatever took 1 or 2.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (fcntl(fd, F_GETFD) < 0)
            (void)open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    char path[farrowdeck::io::PathCapacity];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        stub::print(stub::Stream::Err, "Cannot find this program's own file (is /proc mounted?)\n");
        return static_cast<int>(reader::Status::Io);
    }
    path[length] = '\0';
    installSignalHandlers();
    stub::openDesktopFace(argc, path);

    // /proc/self/exe is this very file even if its path has changed since.
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    reader::SetReader setReader;
    stub::g_reader = &setReader;
    const int status = stub::runStub(argc, argv, path, fd < 0 ? farrowdeck::io::NoFile : fd);
    stub::g_reader = nullptr;
    stub::closeDesktopFace(status);
    return status;
}
