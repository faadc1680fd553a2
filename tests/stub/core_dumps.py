#!/usr/bin/env python3
"""A program that holds a password writes no core dump; without one it does.

Each row starts the command line or the Linux stub with core dumps allowed
(RLIMIT_CORE unlimited) in a folder of its own, waits until it is blocked
at a known point (a question on a terminal, a password line half read,
output that nobody reads), sends SIGABRT and looks for the core file.
The controls are the same programs at the same points without a password:
they must leave a core, and a marker put in their environment must be
found in it, as a password in the environment would be.

Also: the stub, made undumpable by a password in its environment, still
reads its own file (/proc/self/exe) when run by a user who is not root.

  core_dumps.py CLI (the Linux stub beside it, as pack finds it)
Exits 77 (skipped) when the system writes cores elsewhere than the
process's folder (core_pattern a pipe or an absolute path).
"""
import fcntl
import select
import glob
import os
import pty
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

cli = os.path.abspath(sys.argv[1])
PASSWORD = "core-test-secret-5b1e"
MARKER = "core-test-marker-9c4d7a"

with open("/proc/sys/kernel/core_pattern") as f:
    pattern = f.read().strip()
if pattern.startswith("|") or "/" in pattern:
    print(f"core_pattern is {pattern!r}: cores do not land in the process's folder")
    sys.exit(77)

work = tempfile.mkdtemp()
failures = []


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, **kwargs)


def make_sets():
    source = os.path.join(work, "data.bin")
    # More than a pipe holds, so that extract --stdout blocks mid-run.
    with open(source, "wb") as f:
        f.write(os.urandom(3 * 1024 * 1024))
    env = dict(os.environ, FARROWDECK_PASSWORD=PASSWORD)
    for name, extra in [("plain", ["--split", "100M", "--no-password"]),
                        ("scrambled", ["--crypt-only"]),
                        ("encrypted", ["--crypt-only", "--encrypt"])]:
        folder = os.path.join(work, name)
        run([cli, "pack", source, "--for", "linux", "-o", folder, "-q"] + extra,
            env=env if name != "plain" else {k: v for k, v in os.environ.items() if k != "FARROWDECK_PASSWORD"})
    return source


def state(pid):
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def pending(fd):
    buf = bytearray(4)
    fcntl.ioctl(fd, termios.FIONREAD, buf)
    return int.from_bytes(buf, "little")


class Session:
    """One program started with cores allowed, in a folder of its own."""

    def __init__(self, label, args, env_extra, terminal, stdin_text, fifo):
        self.label = label
        self.folder = os.path.join(work, "run-" + label.replace(" ", "-"))
        os.makedirs(self.folder)
        env = {k: v for k, v in os.environ.items() if k != "FARROWDECK_PASSWORD"}
        env["CORE_TEST_MARK"] = MARKER
        # The ASan build turns cores off by itself unless told otherwise.
        env["ASAN_OPTIONS"] = "disable_coredump=0:" + env.get("ASAN_OPTIONS", "")
        env.update(env_extra)
        args = [a.replace("{fifo}", os.path.join(self.folder, "fifo")) for a in args]
        if fifo:
            os.mkfifo(os.path.join(self.folder, "fifo"))
        self.master = None
        self.stdin_write = None
        stdin = stdout = stderr = None

        def allow_cores():
            resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
            if terminal:
                os.setsid()
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        if terminal:
            self.master, slave = pty.openpty()
            stdin = stderr = slave
            stdout = subprocess.PIPE
        else:
            stdin = subprocess.PIPE
            # Nobody reads it: extract --stdout blocks once the pipe is full.
            stdout = subprocess.PIPE
            stderr = subprocess.PIPE
        self.process = subprocess.Popen(args, cwd=self.folder, env=env, stdin=stdin, stdout=stdout,
                                        stderr=stderr, preexec_fn=allow_cores)
        if terminal:
            os.close(slave)
        elif stdin_text is not None:
            os.write(self.process.stdin.fileno(), stdin_text.encode())
        self.seen = b""

    def wait_for_text(self, text, timeout=20):
        deadline = time.time() + timeout
        while text.encode() not in self.seen:
            if time.time() > deadline or self.process.poll() is not None:
                raise RuntimeError(f"{self.label}: no {text!r} in {self.seen!r}")
            try:
                ready, _, _ = select.select([self.master], [], [], 0.2)
                if ready:
                    self.seen += os.read(self.master, 4096)
            except OSError:
                pass

    def type_password(self, text, timeout=10):
        # The program turns echo off, flushing what is pending, only after
        # its prompt is out: a line typed before that would be thrown away.
        deadline = time.time() + timeout
        while termios.tcgetattr(self.master)[3] & termios.ECHO:
            if time.time() > deadline or self.process.poll() is not None:
                raise RuntimeError(f"{self.label}: echo never went off at the prompt")
            time.sleep(0.01)
        os.write(self.master, text.encode())

    def wait_blocked(self, timeout=20):
        """Until the program sleeps with its input taken in."""
        deadline = time.time() + timeout
        quiet = 0
        while quiet < 5:
            if time.time() > deadline or self.process.poll() is not None:
                raise RuntimeError(f"{self.label}: did not block (exit {self.process.poll()})")
            taken = self.stdin_pending() == 0
            quiet = quiet + 1 if taken and state(self.process.pid) == "S" else 0
            time.sleep(0.05)

    def stdin_pending(self):
        if self.master is not None:
            return 0
        return pending(self.process.stdin.fileno()) if self.process.stdin else 0

    def abort(self):
        os.kill(self.process.pid, signal.SIGABRT)
        self.process.wait(timeout=30)
        if self.master is not None:
            os.close(self.master)
        return self.process.returncode

    def cores(self):
        return [p for p in glob.glob(os.path.join(self.folder, "*")) if os.path.basename(p).startswith(
            pattern.split("%")[0] or "core") and os.path.isfile(p)]


def check(label, args, held, env_extra=None, terminal=False, stdin_text=None, fifo=False, prompt=None,
          typed=None, second_prompt=None, secret=PASSWORD):
    session = Session(label, args, env_extra or {}, terminal, stdin_text, fifo)
    try:
        if prompt:
            session.wait_for_text(prompt)
        if typed:
            session.type_password(typed)
            session.seen = b""
            session.wait_for_text(second_prompt)
        session.wait_blocked()
        status = session.abort()
    except Exception as error:
        session.process.kill()
        failures.append(f"{label}: {error}")
        return
    cores = session.cores()
    if status != -signal.SIGABRT:
        failures.append(f"{label}: ended with {status}, not by SIGABRT")
    if held and cores:
        with open(cores[0], "rb") as f:
            image = f.read()
        found = secret.encode() in image
        failures.append(f"{label}: a core was written holding a password ({os.path.basename(cores[0])}, "
                        f"{secret!r} {'is' if found else 'is not'} in it)")
    if not held:
        if not cores:
            failures.append(f"{label}: the control wrote no core: the test cannot tell")
        else:
            with open(cores[0], "rb") as f:
                if MARKER.encode() not in f.read():
                    failures.append(f"{label}: the control's core lacks the marker from its environment")
    print(f"{'ok  ' if not failures or not failures[-1].startswith(label) else 'FAIL'} {label}: "
          f"{len(cores)} core file(s)")


source = make_sets()
plain = os.path.join(work, "plain", "data.exe")
scrambled = os.path.join(work, "scrambled", "data.exe")
encrypted = os.path.join(work, "encrypted", "data.exe")
with_password = {"FARROWDECK_PASSWORD": PASSWORD}
out = "out"
replace = "Replace it? [y/N]"


# The command line.
check("cli control: extract --stdout mid-run, no password", [cli, "extract", plain, "--stdout", "-q"], held=False)
check("cli extract --stdout mid-run, password from stdin",
      [cli, "extract", scrambled, "--stdout", "-q", "--password-stdin"], held=True, stdin_text=PASSWORD + "\n")
check("cli extract --stdout mid-run, password in the environment",
      [cli, "extract", scrambled, "--stdout", "-q"], held=True, env_extra=with_password)
check("cli pack, half a password line on stdin",
      [cli, "pack", source, "--crypt-only", "--password-stdin", "-o", "o", "-q"], held=True,
      stdin_text=PASSWORD[:10], secret=PASSWORD[:10])
check("cli verify, half a password line on stdin", [cli, "verify", encrypted, "--password-stdin", "-q"],
      held=True, stdin_text=PASSWORD[:10], secret=PASSWORD[:10])
check("cli info, half a password line on stdin", [cli, "info", encrypted, "--password-stdin"], held=True,
      stdin_text=PASSWORD[:10], secret=PASSWORD[:10])
check("cli extract, a password file that is a FIFO nobody writes",
      [cli, "extract", scrambled, "--password-file", "{fifo}", "-o", out, "-q"], held=True, fifo=True)
check("cli extract, second try at the terminal prompt", [cli, "extract", scrambled, "-o", out, "-q"], held=True,
      terminal=True, prompt="Password (typing is not shown):", typed="wrong-" + PASSWORD + "\n",
      second_prompt="Password (typing is not shown):")

# The Linux stub: the control and the first row wait at the same question.
for name in ["plain", "scrambled"]:
    shutil.copy(os.path.join(work, "data.bin"), os.path.join(work, name, "data.bin"))


def stub_at(set_path):
    return [os.path.join(os.path.dirname(set_path), "data.exe")]


check("stub control: asked whether to replace, no password", stub_at(plain), held=False, terminal=True,
      prompt=replace)
check("stub asked whether to replace, password in the environment", stub_at(scrambled), held=True,
      terminal=True, prompt=replace, env_extra=with_password)
check("stub, half a password line on stdin", stub_at(encrypted) + ["--password-stdin"], held=True,
      stdin_text=PASSWORD[:10], secret=PASSWORD[:10])
check("stub, second try at the password prompt", stub_at(encrypted) + ["-o", out], held=True, terminal=True,
      prompt="Password (typing is not shown):", typed="wrong-" + PASSWORD + "\n",
      second_prompt="Password (typing is not shown):")

# Undumpable, the stub still opens /proc/self/exe as a user who is not root.
if os.geteuid() == 0 and shutil.which("setpriv"):
    shared = tempfile.mkdtemp()
    # Shared as /tmp is: readers refuse a folder every user may write in
    # without the sticky bit.
    os.chmod(shared, 0o1777)
    for name in ["data.exe"]:
        shutil.copy(os.path.join(work, "scrambled", name), os.path.join(shared, name))
        os.chmod(os.path.join(shared, name), 0o755)
    env = dict(os.environ, FARROWDECK_PASSWORD=PASSWORD)
    result = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                             os.path.join(shared, "data.exe"), "-o", shared], env=env, capture_output=True,
                            cwd=shared)
    rebuilt = os.path.join(shared, "data.bin")
    if result.returncode != 0 or not os.path.exists(rebuilt) or open(rebuilt, "rb").read() != open(source, "rb").read():
        failures.append(f"stub as nobody with a password held: exit {result.returncode}, {result.stderr!r}")
    else:
        print("ok   stub as nobody, undumpable, rebuilds from /proc/self/exe")
    shutil.rmtree(shared)

shutil.rmtree(work)
for failure in failures:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
