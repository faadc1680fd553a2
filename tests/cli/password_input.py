#!/usr/bin/env python3
"""Password input is read only as far as the longest password and its line end.

Endless or huge input (head -c 300M /dev/zero on standard input, a huge
password file, a FIFO fed without end) is refused as too long by every
reader and by pack, with the too-long message and the documented exit
status, while the program's peak memory (wait4's ru_maxrss) stays small.
A longest password followed by its line end is still taken, however much
input follows it.

  password_input.py CLI (the Linux stub beside it, as pack finds it)
  password_input.py CLI --wine WINE64 PREFIX WINDOWS_CLI
    the same for the Windows stub and farrowdeck-cli.exe under Wine
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading

cli = os.path.abspath(sys.argv[1])
wine = sys.argv[2:3] == ["--wine"]
if wine:
    wine64, prefix, windows_cli = sys.argv[3], sys.argv[4], os.path.abspath(sys.argv[5])
TOO_LONG = b"The password is too long: a password has at most 255 bytes"
WRONG_PASSWORD, FAILURE = 3, 1
# What a program of ours needs anyway is some megabytes; the input is 300.
PEAK_LIMIT_KB = 64 * 1024
HUGE = 300 * 1024 * 1024

work = tempfile.mkdtemp()
failures = []
base_env = {k: v for k, v in os.environ.items() if k not in ("FARROWDECK_PASSWORD", "DISPLAY", "WAYLAND_DISPLAY")}
if wine:
    base_env.update(WINEPREFIX=prefix, WINEDEBUG="-all")
P255 = "p" * 255


def pack(name, password, extra):
    folder = os.path.join(work, name)
    source = os.path.join(work, "data.bin")
    env = dict(base_env, FARROWDECK_PASSWORD=password)
    system = "windows" if wine else "linux"
    subprocess.run([cli, "pack", source, "--crypt-only", "--for", system, "-o", folder, "-q"] + extra, env=env,
                   check=True)
    return os.path.join(folder, "data.exe")


def run(args, feed=None, stdin_file=None, env_extra=None, timeout=60):
    """The program's exit status, standard error and peak memory (KB).
    `feed`: a command whose output is standard input, started beside it."""
    env = dict(base_env, **(env_extra or {}))
    feeder = None
    stdin = subprocess.DEVNULL
    if feed:
        feeder = subprocess.Popen(feed, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        stdin = feeder.stdout
    elif stdin_file:
        stdin = open(stdin_file, "rb")
    err_path = os.path.join(work, "stderr")
    with open(err_path, "wb") as err:
        process = subprocess.Popen(args, stdin=stdin, stdout=subprocess.DEVNULL, stderr=err, env=env, cwd=work)
    if feeder:
        feeder.stdout.close()
    elif stdin_file:
        stdin.close()
    # A reader that never stops is stopped, and fails on its status.
    timer = threading.Timer(timeout, process.kill)
    timer.start()
    try:
        _, status, usage = os.wait4(process.pid, 0)
    finally:
        timer.cancel()
        if feeder:
            feeder.kill()
            feeder.wait()
    process.returncode = os.waitstatus_to_exitcode(status)
    with open(err_path, "rb") as err:
        return process.returncode, err.read(), usage.ru_maxrss


def expect(label, result, status, message, written=None):
    code, err, peak = result
    problems = []
    if code != status:
        problems.append(f"exit {code}, not {status}")
    if message not in err:
        problems.append(f"no {message!r} in {err[:300]!r}")
    if peak > PEAK_LIMIT_KB:
        problems.append(f"peak memory {peak // 1024} MB")
    if written is not None and os.path.exists(written):
        problems.append(f"{written} was written")
    print(f"{'FAIL' if problems else 'ok  '} {label}: exit {code}, peak {peak // 1024} MB"
          + ("" if not problems else " -- " + "; ".join(problems)))
    if problems:
        failures.append(label)


with open(os.path.join(work, "data.bin"), "wb") as f:
    f.write(os.urandom(200_000))
scrambled = pack("scrambled", "secret", [])
encrypted = pack("encrypted", "secret", ["--encrypt"])
longest = pack("longest", P255, [])
zeros = ["head", "-c", str(HUGE), "/dev/zero"]
# Only for programs that read byte by byte into a fixed buffer: a reader
# that kept what it read would take all the machine's memory.
endless = ["cat", "/dev/zero"]
huge_file = os.path.join(work, "huge-password")
with open(huge_file, "wb") as f:
    f.truncate(HUGE)
fifo = os.path.join(work, "fifo")
os.mkfifo(fifo)
out = os.path.join(work, "out")
os.makedirs(out)
rebuilt = os.path.join(out, "data.bin")


def wine_rows():
    """The Windows stub's own reading (ReadFile, GetEnvironmentVariableW)
    and the Windows command line's, under Wine."""
    stub = [wine64, scrambled]
    windows = [wine64, windows_cli]
    expect("the Windows stub --password-stdin, endless zeros", run(stub + ["--password-stdin", "-o", out],
                                                                   feed=endless), WRONG_PASSWORD, TOO_LONG, rebuilt)
    expect("the Windows stub, 300 bytes in FARROWDECK_PASSWORD",
           run(stub + ["-o", out], env_extra={"FARROWDECK_PASSWORD": "p" * 300}), WRONG_PASSWORD, TOO_LONG, rebuilt)
    expect("farrowdeck-cli.exe extract --password-stdin, 300 MB of zeros",
           run(windows + ["extract", scrambled, "--password-stdin", "-o", out, "-q"], feed=zeros), WRONG_PASSWORD,
           TOO_LONG, rebuilt)
    expect("farrowdeck-cli.exe pack --password-stdin, 300 MB of zeros",
           run(windows + ["pack", os.path.join(work, "data.bin"), "--crypt-only", "--password-stdin", "-o",
                          os.path.join(work, "packed"), "-q"], feed=zeros), FAILURE, TOO_LONG,
           os.path.join(work, "packed", "data.exe"))
    feed = ["sh", "-c", f'printf "{P255}\\r\\n"; head -c {HUGE} /dev/zero']
    for reader, args in [("the Windows stub", [wine64, longest, "--password-stdin", "-o", out, "-f"]),
                         ("farrowdeck-cli.exe extract",
                          windows + ["extract", longest, "--password-stdin", "-o", out, "-q", "-f"])]:
        label = f"{reader}: 255 bytes, CRLF, then 300 MB of zeros"
        expect(label, run(args, feed=feed), 0, b"")
        if not os.path.exists(rebuilt):
            print(f"FAIL {label}: the file was not rebuilt")
            failures.append(label)
        else:
            os.remove(rebuilt)


if wine:
    wine_rows()
    shutil.rmtree(work)
    sys.exit(1 if failures else 0)

# Endless and huge input, every program that takes a password from it.
expect("extract --password-stdin, 300 MB of zeros",
       run([cli, "extract", scrambled, "--password-stdin", "-o", out, "-q"], feed=zeros), WRONG_PASSWORD,
       TOO_LONG, rebuilt)
expect("extract --password-stdin of an encrypted set, 300 MB of zeros",
       run([cli, "extract", encrypted, "--password-stdin", "-o", out, "-q"], feed=zeros), WRONG_PASSWORD,
       TOO_LONG, rebuilt)
expect("pack --password-stdin, 300 MB of zeros",
       run([cli, "pack", os.path.join(work, "data.bin"), "--crypt-only", "--password-stdin", "-o",
            os.path.join(work, "packed"), "-q"], feed=zeros), FAILURE, TOO_LONG,
       os.path.join(work, "packed", "data.exe"))
expect("verify --password-stdin, 300 MB of zeros", run([cli, "verify", encrypted, "--password-stdin"], feed=zeros),
       WRONG_PASSWORD, TOO_LONG)
expect("info --password-stdin, 300 MB of zeros", run([cli, "info", encrypted, "--password-stdin"], feed=zeros),
       WRONG_PASSWORD, TOO_LONG)
expect("extract --password-file, a 300 MB file",
       run([cli, "extract", scrambled, "--password-file", huge_file, "-o", out, "-q"]), WRONG_PASSWORD, TOO_LONG,
       rebuilt)
expect("pack --password-file, a 300 MB file",
       run([cli, "pack", os.path.join(work, "data.bin"), "--crypt-only", "--password-file", huge_file, "-o",
            os.path.join(work, "packed"), "-q"]), FAILURE, TOO_LONG, os.path.join(work, "packed", "data.exe"))
# The FIFO's writer is a shell that opens it; the reader stops it by
# closing early (the writer then dies of SIGPIPE).
writer = subprocess.Popen(["sh", "-c", 'exec cat /dev/zero > "$0"', fifo], stderr=subprocess.DEVNULL)
expect("extract --password-file, a FIFO fed without end",
       run([cli, "extract", scrambled, "--password-file", fifo, "-o", out, "-q"]), WRONG_PASSWORD, TOO_LONG, rebuilt)
writer.kill()
writer.wait()
expect("the Linux stub --password-stdin, endless zeros",
       run([scrambled, "--password-stdin", "-o", out], feed=endless), WRONG_PASSWORD, TOO_LONG, rebuilt)
expect("the Linux stub --check --password-stdin, 300 MB of zeros",
       run([encrypted, "--check", "--password-stdin"], feed=zeros), WRONG_PASSWORD, TOO_LONG)
expect("extract, 300 bytes in FARROWDECK_PASSWORD",
       run([cli, "extract", scrambled, "-o", out, "-q"], env_extra={"FARROWDECK_PASSWORD": "p" * 300}),
       WRONG_PASSWORD, TOO_LONG, rebuilt)
expect("pack, 300 bytes in FARROWDECK_PASSWORD",
       run([cli, "pack", os.path.join(work, "data.bin"), "--crypt-only", "-o", os.path.join(work, "packed"), "-q"],
           env_extra={"FARROWDECK_PASSWORD": "p" * 300}), FAILURE, TOO_LONG + b" (this one has 300)",
       os.path.join(work, "packed", "data.exe"))

# The limit is the longest password and its line end: 255 bytes, CR, LF
# are taken, whatever follows; one byte more is too long.
line_cases = [
    ("255 bytes, CRLF, then 300 MB of zeros", ["sh", "-c", f'printf "{P255}\\r\\n"; head -c {HUGE} /dev/zero'], 0,
     b""),
    ("255 bytes and a lone CR at the end of the input", ["printf", f"{P255}\\r"], 0, b""),
    ("256 bytes and CRLF", ["printf", f"{P255}x\\r\\n"], WRONG_PASSWORD, TOO_LONG),
]
for label, feed, status, message in line_cases:
    for reader, args in [("extract", [cli, "extract", longest, "--password-stdin", "-o", out, "-q", "-f"]),
                         ("the Linux stub", [longest, "--password-stdin", "-o", out, "-f"])]:
        expect(f"{reader}: {label}", run(args, feed=feed), status, message)
        if status == 0:
            if not os.path.exists(rebuilt) or open(rebuilt, "rb").read() != open(
                    os.path.join(work, "data.bin"), "rb").read():
                print(f"FAIL {reader}: {label}: the file was not rebuilt")
                failures.append(label)
            else:
                os.remove(rebuilt)

shutil.rmtree(work)
sys.exit(1 if failures else 0)
