#!/usr/bin/env python3
"""The layering check itself, on small trees made here: each planted breach
must be reported (exit 1, naming the file and the call or header), and the
same code where it belongs must pass."""
import os
import subprocess
import sys
import tempfile

layering = os.path.join(os.path.dirname(os.path.abspath(__file__)), "layering.py")

# (what, file, its text, the breach expected in the report or None)
CASES = [
    ("the shell's open in the Win32 face", "win32app/About.cpp",
     'void f() { ShellExecuteW(owner, L"open", page, nullptr, nullptr, SW_SHOWNORMAL); }\n',
     "win32app/About.cpp:1: ShellExecuteW called outside platform/"),
    ("COM's set-up in the Win32 face's entry", "win32app/main.cpp",
     "int main() { CoInitializeEx(nullptr, 2); }\n",
     "win32app/main.cpp:1: CoInitializeEx called outside platform/"),
    ("the command line read by the face", "win32app/main.cpp",
     "auto a = CommandLineToArgvW (GetCommandLineW(), &n);\n",
     "win32app/main.cpp:1: CommandLineToArgvW called outside platform/"),
    ("the registry written by the library", "shellext/explorer/Entry.cpp",
     "void g() { RegSetValueExW(key, nullptr, 0, 1, data, size); }\n",
     "shellext/explorer/Entry.cpp:1: RegSetValueExW called outside platform/"),
    ("COM's header in the face", "win32app/main.cpp", "#include <objbase.h>\n",
     "win32app/main.cpp:1: system header <objbase.h> outside platform/"),
    ("shellapi.h below the faces", "forms/Links.cpp", "#include <shellapi.h>\n",
     "forms/Links.cpp:1: system header <shellapi.h> outside platform/"),
    ("the shell's open where it belongs", "platform/win32/ShellCalls.cpp",
     '#include <shellapi.h>\nvoid f() { ShellExecuteW(o, L"open", t, nullptr, nullptr, 1); }\n', None),
    ("files dropped on a window", "win32app/MainForm.cpp",
     "#include <shellapi.h>\nUINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);\n", None),
    ("a call named in a comment", "win32app/Links.cpp", "// platform::shellOpen wraps ShellExecuteW(...)\n", None),
    ("a function of ours whose name merely contains one", "win32app/Form.cpp",
     "void myRegOpenHelper(); void f() { myRegOpenHelper(); }\n", None),
    ("the system's side reaching up into the commit protocol", "platform/posix/CommitPrimitives.cpp",
     '#include "commit/AtomicFileSet.h"\n',
     "platform/posix/CommitPrimitives.cpp:1: platform/ includes commit/AtomicFileSet.h"),
    ("a system header in the commit protocol", "commit/AtomicFileSet.cpp", "#include <unistd.h>\n",
     "commit/AtomicFileSet.cpp:1: system header <unistd.h> outside platform/"),
    ("a file call in the commit protocol", "commit/PartialFolders.cpp",
     'bool f() { return DeleteFileW(L"x"); }\n',
     "commit/PartialFolders.cpp:1: DeleteFileW called outside platform/"),
    ("the commit protocol over its primitives", "commit/AtomicFileSet.cpp",
     '#include "platform/CommitPrimitives.h"\n', None),
    ("packing over the commit protocol", "pack/SplitRun.cpp", '#include "commit/AtomicFileSet.h"\n', None),
    ("a stub reaching for the commit protocol", "stub/Stub.cpp", '#include "commit/CommitPlan.h"\n',
     "stub/Stub.cpp:1: stub/ includes commit/CommitPlan.h"),
    ("the commit's plan read from outside its folder", "pack/SplitRun.cpp", '#include "commit/CommitPlan.h"\n',
     "pack/SplitRun.cpp:1: includes commit/CommitPlan.h, internal to commit/"),
    ("support/ reaching for the system", "support/FileRoutines.cpp", '#include "platform/File.h"\n',
     "support/FileRoutines.cpp:1: support/ includes platform/File.h"),
    ("a portable header telling the systems apart", "commit/CommitPlan.h",
     "#ifdef _WIN32\nchar s = 1;\n#endif\n",
     "commit/CommitPlan.h:1: portable header tells the systems apart"),
    ("the same test spelled with defined()", "read/SetReader.h",
     "#if defined(_WIN32) && 1\n#endif\n",
     "read/SetReader.h:1: portable header tells the systems apart"),
    ("a system's own header telling them apart", "platform/win32/Utf8.h", "#ifdef _WIN32\n#endif\n", None),
    ("the one fact of its layer", "platform/SetIo.h", "#ifdef _WIN32\n#endif\n", None),
]

failures = 0
for what, name, text, expected in CASES:
    with tempfile.TemporaryDirectory() as root:
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path))
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
        run = subprocess.run([sys.executable, layering, root], capture_output=True, text=True)
        report = run.stdout.splitlines()
        if expected is None:
            good = run.returncode == 0 and not report
        else:
            good = run.returncode == 1 and expected in report
        if not good:
            failures += 1
            print(f"FAIL: {what}: exit {run.returncode}, reported {report!r}, expected {expected!r}")
print(f"{len(CASES) - failures} of {len(CASES)} planted trees judged right")
sys.exit(1 if failures else 0)
