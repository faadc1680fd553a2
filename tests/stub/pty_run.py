#!/usr/bin/env python3
"""Runs a program in a pseudo-terminal, as a terminal window runs it.

    pty_run.py TRANSCRIPT PROGRAM [ARGUMENT ...]

At each password prompt it types the next line of $PTY_ANSWERS (Ctrl-D once
they are used up), and Enter when the program asks for it before its window
closes. Everything the program showed goes to TRANSCRIPT; the exit status is
the program's (128 + N when signal N ended it).
"""

import os
import select
import sys
import termios
import time

PROMPTS = (b"Password (typing is not shown): ", b"Press Enter to close this window.")


def wait_for_echo_off(fd, limit=10.0):
    # The program turns echo off (flushing pending input) only after it
    # has shown its prompt: typing before that would be thrown away.
    end = time.monotonic() + limit
    while termios.tcgetattr(fd)[3] & termios.ECHO and time.monotonic() < end:
        time.sleep(0.01)


def main():
    transcript, argv = sys.argv[1], sys.argv[2:]
    answers = os.environ.get("PTY_ANSWERS", "").split("\n") if os.environ.get("PTY_ANSWERS") else []
    pid, fd = os.forkpty()
    if pid == 0:
        try:
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    shown = b""
    scanned = 0
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 1.0)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
        while True:
            found = [(shown.find(prompt, scanned), prompt) for prompt in PROMPTS]
            found = [(at, prompt) for at, prompt in found if at >= 0]
            if not found:
                break
            at, prompt = min(found)
            scanned = at + len(prompt)
            if prompt == PROMPTS[0]:
                wait_for_echo_off(fd)
                os.write(fd, (answers.pop(0) + "\n").encode() if answers else b"\x04")
            else:
                os.write(fd, b"\n")
    _, status = os.waitpid(pid, 0)
    with open(transcript, "wb") as out:
        out.write(shown)
    sys.exit(os.waitstatus_to_exitcode(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))


main()
