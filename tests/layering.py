#!/usr/bin/env python3
"""Checks the program's layering from its #include lines.

- System headers (POSIX, Win32, signals, threads) appear only in platform/
  and in the stubs' lean entry files.
- The system's services that are no window (the shell's open and start,
  COM's set-up, the command line, the registry, processes, files) are
  called only there too; the Win32 face calls the widget API alone.
- Each folder includes only the folders below it.
- A portable header does not tell the systems apart: a test of _WIN32 in a
  header belongs beneath platform/'s posix/ or win32/, but for the few
  that hold the one fact for their layer (SYSTEM_FACT_HEADERS).
- Qt appears only in the Qt face (ui/, app/) and the tools built on it;
  forms/, the layer both faces call, has none.
- No file includes a header internal to another folder.
- No two files include each other in a circle.
Prints every breach and exits 1 when there is one.
"""
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
root = os.path.abspath(root)

# folder -> the folders it may include (itself always).
ALLOWED = {
    # Needs no system at all, and nothing of ours above it.
    "support": set(),
    # Meets the system; takes plain routines (the path splitter) from below.
    "platform": {"support"},
    # The commit protocol: logic over platform/'s primitives, no system of
    # its own.
    "commit": {"platform", "support"},
    "format": {"support"},
    "read": {"format", "support", "platform"},
    "pack": {"read", "format", "support", "commit", "platform", "farrowdeck"},
    "cli": {"pack", "read", "format", "support", "commit", "platform", "farrowdeck"},
    "stub": {"read", "format", "support", "platform", "farrowdeck"},
    "shellext": {"commit", "platform", "support", "farrowdeck"},
    # What every window decides, below both faces.
    "forms": {"pack", "read", "format", "support", "commit", "platform", "farrowdeck"},
    "ui": {"forms", "pack", "read", "format", "support", "commit", "platform", "farrowdeck"},
    "app": {"ui", "forms", "pack", "read", "format", "support", "commit", "platform", "farrowdeck"},
    # The Win32 face: the same windows over forms/, calling the widget API
    # itself: <windows.h> is allowed there (WIDGET_API_FOLDERS), the rest of
    # the system (files, registry, processes) still goes through platform/.
    "win32app": {"forms", "pack", "read", "format", "support", "commit", "platform", "farrowdeck"},
    "tools": {"app", "ui"},
}

SYSTEM = re.compile(r"#\s*include\s*<(unistd\.h|fcntl\.h|sys/[^>]+|windows\.h|winbase\.h|termios\.h|"
                    r"signal\.h|csignal|pwd\.h|dirent\.h|pthread\.h|shlobj\.h|io\.h|shellapi\.h|"
                    r"objbase\.h|ole2\.h|winreg\.h)>")
QT = re.compile(r"#\s*include\s*<(Q[A-Za-z]+|Qt[A-Za-z]*/[^>]+)>")
QT_FOLDERS = {"ui", "app", "tools"}
# The Win32 face calls the widget API (user32, comctl32, comdlg32) directly.
WIDGET_API_FOLDERS = {"win32app"}
# The shell's own dialogs (the folder chooser) and files dropped on a
# window (shellapi.h's DragQueryFile) are part of it.
WIDGET_API = {"windows.h", "shlobj.h", "shellapi.h"}
# Calls into the system beyond the widget API: only platform/ makes them
# (and the stubs' entry files, which keep their own lean copies).
SYSTEM_CALL = re.compile(r"\b(ShellExecute(?:Ex)?[AW]?|CoInitialize(?:Ex)?|OleInitialize|CommandLineToArgvW|"
                         r"GetCommandLine[AW]?|GetShortPathName[AW]?|GetSystemDirectory[AW]?|"
                         r"Reg(?:Open|Create|Delete|Set|Query|Get|Enum|Close)\w*|CreateProcess[AW]?|"
                         r"CreateFile[AW2]?|DeleteFile[AW]?|MoveFile\w*)\s*\(")
SYSTEM_TEST = re.compile(r"#\s*(?:if|ifdef|ifndef|elif)\b.*\b_WIN32\b")
# platform/ says which system it was built for (io::ThisSystem); below it,
# the path splitter says which system's paths it splits, once.
SYSTEM_FACT_HEADERS = {"platform/SetIo.h", "support/PathSplit.h"}
SYSTEM_SIDES = ("platform/posix/", "platform/win32/")
LOCAL = re.compile(r'#\s*include\s*"([^"]+)"')
# Headers that only their own folder may include.
INTERNAL = {"read/Messages.h", "read/Scan.h", "read/Checksums.h", "read/SealedData.h", "commit/CommitPlan.h"}
# The stubs' own entry files meet the system directly: they carry no C++
# library and keep their lean copies of what they need.
STUB_ENTRY_FILES = {"stub/EntryPosix.cpp", "stub/EntryWin32.cpp", "stub/TerminalPosix.cpp",
                    "stub/TerminalWin32.cpp", "stub/Allocator.cpp", "stub/win/Runtime.cpp",
                    "stub/win/RecipientWindow.cpp"}

problems = []
graph = {}
for folder in ALLOWED:
    for directory, _, names in os.walk(os.path.join(root, folder)):
        for name in names:
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, root)
            with open(path, encoding="utf-8", errors="replace") as source:
                text = source.read()
            graph[relative] = set()
            for line_number, line in enumerate(text.splitlines(), 1):
                system = SYSTEM.search(line)
                widget_api = folder in WIDGET_API_FOLDERS and system and system.group(1) in WIDGET_API
                if system and folder != "platform" and relative not in STUB_ENTRY_FILES and not widget_api:
                    problems.append(f"{relative}:{line_number}: system header <{system.group(1)}> outside platform/")
                call = SYSTEM_CALL.search(line.split("//")[0])
                if call and folder != "platform" and relative not in STUB_ENTRY_FILES:
                    problems.append(f"{relative}:{line_number}: {call.group(1)} called outside platform/")
                if (name.endswith(".h") and SYSTEM_TEST.search(line) and relative not in SYSTEM_FACT_HEADERS
                        and not relative.startswith(SYSTEM_SIDES)):
                    problems.append(f"{relative}:{line_number}: portable header tells the systems apart")
                qt = QT.search(line)
                if qt and folder not in QT_FOLDERS:
                    problems.append(f"{relative}:{line_number}: Qt header <{qt.group(1)}> outside the Qt face")
                local = LOCAL.search(line)
                if not local:
                    continue
                target = local.group(1)
                top = target.split("/")[0]
                if "/" not in target:
                    continue
                if top != folder and top not in ALLOWED[folder]:
                    problems.append(f"{relative}:{line_number}: {folder}/ includes {target}")
                if top != folder and target in INTERNAL:
                    problems.append(f"{relative}:{line_number}: includes {target}, internal to {top}/")
                if os.path.exists(os.path.join(root, target)):
                    graph[relative].add(target)

# A .cpp and its header are one unit; a circle is a unit that reaches itself.
def unit(path):
    return os.path.splitext(path)[0]

units = {}
for source, targets in graph.items():
    units.setdefault(unit(source), set()).update(unit(t) for t in targets if unit(t) != unit(source))

state = {}
def visit(node, trail):
    state[node] = "open"
    for nxt in sorted(units.get(node, ())):
        if state.get(nxt) == "open":
            circle = trail[trail.index(nxt):] + [nxt]
            problems.append("include circle: " + " -> ".join(circle))
        elif nxt not in state:
            visit(nxt, trail + [nxt])
    state[node] = "done"

for node in sorted(units):
    if node not in state:
        visit(node, [node])

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
