#!/usr/bin/env python3
"""The test seams stay out of what ships.

The released programs, the stubs (and the objects they are linked from)
and the core's libraries must hold none of the hooks' names: neither the
stop variable nor its message, nor the switches' symbols. The seams
builds must hold them (so the search would find them), and of the two
command lines given the stop variable only farrowdeck-cli-seams stops.

    test_seams.py BUILD_DIR
"""

import glob
import os
import signal
import subprocess
import sys
import tempfile
import time

# What any of the seams leaves in a file that has it: the stop variable and
# its message as text, the switches and hooks as symbol (or debug) names.
SEAM_NAMES = [
    b"FARROWDECK_TEST_STOP_COMMIT_AFTER",
    b"test stop after commit step",
    b"g_allowAvx2",
    b"useShaExtensions",
    b"avx2Usable",
    b"commitHooks",
    b"stopForTest",
    b"g_testBeforePlacing",
]

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def names_in(path):
    with open(path, "rb") as f:
        data = f.read()
    return [name.decode() for name in SEAM_NAMES if name in data]


def released_files(build):
    bin_dir = os.path.join(build, "bin")
    files = [os.path.join(bin_dir, "farrowdeck-cli"), os.path.join(bin_dir, "stubL", "stub"),
             os.path.join(bin_dir, "stubW", "stub.exe")]
    # Built when the build has them.
    for name in ("farrowdeck", "farrowdeck-shellext", "farrowdeck-cli.exe", "farrowdeck.exe", "Farrowdeck.dll"):
        path = os.path.join(bin_dir, name)
        if os.path.exists(path):
            files.append(path)
    # The stubs are stripped: their objects still name every symbol.
    files += sorted(glob.glob(os.path.join(build, "stub", "musl", "*.o")))
    files += sorted(glob.glob(os.path.join(build, "stub", "mingw", "*.o")))
    # The core's libraries of this build and of the Windows build beside it.
    # (os.walk follows no link: a Wine prefix links to the whole disk.)
    for folder, subfolders, names in os.walk(build):
        subfolders[:] = [name for name in subfolders if not name.startswith("wine-prefix")]
        for base in names:
            if not base.startswith("libfd_") or not base.endswith(".a"):
                continue
            if base.endswith("_seams.a") or base.startswith(("libfd_testkit", "libfd_wine_runner")):
                continue
            files.append(os.path.join(folder, base))
    return files


def check_released(build):
    files = released_files(build)
    for path in files:
        if not os.path.exists(path):
            fail(path + " is missing")
            continue
        found = names_in(path)
        if found:
            fail(path + " holds the test seams' " + ", ".join(found))
    print("%d released files searched" % len(files))


def check_seams_builds(build):
    # The search finds the seams where they are.
    expected = {
        os.path.join(build, "bin", "farrowdeck-cli-seams"): ["FARROWDECK_TEST_STOP_COMMIT_AFTER",
                                                             "test stop after commit step"],
        os.path.join(build, "tests", "core_tests"): ["g_allowAvx2", "useShaExtensions", "commitHooks"],
    }
    for path, names in expected.items():
        found = names_in(path)
        missing = [name for name in names if name not in found]
        if missing:
            fail(path + " lacks " + ", ".join(missing))


def pack(program, folder, stop):
    """Starts `program` packing a small file into `folder` with the stop
    variable at `stop`; returns its process, its standard error and whether
    it stopped itself (SIGSTOP) rather than ended."""
    source = os.path.join(folder, "data.bin")
    with open(source, "wb") as f:
        f.write(os.urandom(300_000))
    env = dict(os.environ, FARROWDECK_TEST_STOP_COMMIT_AFTER=str(stop))
    env.pop("FARROWDECK_PASSWORD", None)
    err_path = os.path.join(folder, "err.txt")
    with open(err_path, "wb") as err:
        child = subprocess.Popen([program, "pack", source, "--split", "100K", "--no-password", "-q", "--for", "linux"],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err, env=env)
    deadline = time.monotonic() + 60
    stopped = False
    while time.monotonic() < deadline:
        pid, status = os.waitpid(child.pid, os.WNOHANG | os.WUNTRACED)
        if pid == child.pid:
            if os.WIFSTOPPED(status):
                stopped = True
            else:
                child.returncode = os.waitstatus_to_exitcode(status)
            break
        time.sleep(0.02)
    else:
        child.kill()
        child.wait()
        fail(program + " neither stopped nor ended within 60 s")
    with open(err_path, "rb") as f:
        err_text = f.read().decode(errors="replace")
    return child, err_text, stopped


def check_stop(build):
    bin_dir = os.path.join(build, "bin")
    for program, stops in ((os.path.join(bin_dir, "farrowdeck-cli"), False),
                           (os.path.join(bin_dir, "farrowdeck-cli-seams"), True)):
        for step in (0, 2):
            with tempfile.TemporaryDirectory() as folder:
                child, err, stopped = pack(program, folder, step)
                name = "%s with the stop at %d" % (os.path.basename(program), step)
                if stopped:
                    child.send_signal(signal.SIGKILL)
                    child.wait()
                if stops:
                    if not stopped:
                        fail(name + " did not stop: " + err)
                    elif "test stop after commit step %d" % step not in err:
                        fail(name + " stopped without saying where: " + err)
                elif stopped:
                    fail(name + " stopped itself")
                elif child.returncode != 0 or not os.path.exists(os.path.join(folder, "data.exe")):
                    fail("%s ended with %s without its set: %s" % (name, child.returncode, err))


def main():
    build = sys.argv[1]
    check_released(build)
    check_seams_builds(build)
    check_stop(build)
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("no test seam in what ships; the seams build stops where told")
    return 0


if __name__ == "__main__":
    sys.exit(main())
