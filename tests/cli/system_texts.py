#!/usr/bin/env python3
"""What the command line and the stubs say, run as programs, on each system:

- progress on a terminal (a real pseudo-terminal): rebuilding reads
  "Extracting NAME: 45%" in farrowdeck-cli extract and the stub alike,
  packing "Writing PATH", and the line is cleared before the next output;
- extract --stdout (classic and encrypted) into a pipe that `head -c 1`
  closes: no word on standard error and the status of a process killed by
  SIGPIPE (141 in the shell), as GNU tools end, also when the shell passed
  SIGPIPE on ignored;
- every line of every --help fits 80 columns, and each system's help
  speaks of that system (sha256sum on Linux, PowerShell's Get-FileHash on
  Windows), pack's help says the classic password can be read from the set;
- a missing file is told in the system's own words.

   system_texts.py CLI                  the Linux programs
   system_texts.py CLI --wine WINE64 PREFIX WINDOWS_CLI
                                        the Windows programs under Wine
                                        (the sets packed by the Linux CLI)"""
import os
import pty
import re
import select
import shlex
import subprocess
import sys
import tempfile

cli = os.path.abspath(sys.argv[1])
wine = None
if len(sys.argv) > 2:
    assert sys.argv[2] == '--wine'
    wine, prefix, windows_cli = sys.argv[3], sys.argv[4], os.path.abspath(sys.argv[5])
    os.environ.update(WINEPREFIX=os.path.abspath(prefix), WINEDEBUG='-all')
os.environ.pop('FARROWDECK_PASSWORD', None)
os.environ.pop('DISPLAY', None)
failures = []
checks = 0


def check(ok, what):
    global checks
    checks += 1
    if not ok:
        failures.append(what)
        print('FAIL:', what)


def program(*args):
    """The program under test as a command: the Windows one under Wine."""
    if wine:
        return [wine, windows_cli, *args]
    return [cli, *args]


def run(command, **kw):
    return subprocess.run(command, capture_output=True, text=True, **kw)


def under_pty(command, cwd):
    """Runs `command` with its standard error (and output) a terminal;
    returns everything it wrote there and its status."""
    leader, follower = pty.openpty()
    process = subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=follower, stderr=follower)
    os.close(follower)
    seen = b''
    while True:
        ready, _, _ = select.select([leader], [], [], 60)
        if not ready:
            process.kill()
            break
        try:
            chunk = os.read(leader, 65536)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    os.close(leader)
    return seen.decode('utf-8', 'replace'), process.wait()


def help_lines(label, text):
    for number, line in enumerate(text.splitlines(), 1):
        check(len(line) <= 80, f'{label}: line {number} is {len(line)} columns: {line!r}')


work = tempfile.mkdtemp(prefix='system-texts-')
try:
    # A set whose names are as long as a person's might be, so the help's
    # lines that carry them are measured with them.
    name = 'holiday-photos-2026-summer'
    source = os.path.join(work, name + '.bin')
    with open(source, 'wb') as handle:
        handle.write(os.urandom(3 << 20))
    with open(os.path.join(work, 'pw'), 'w') as handle:
        handle.write('secret\n')
    pw = os.path.join(work, 'pw')
    sets = {}
    for mode, extra in (('classic', []), ('encrypted', ['--encrypt'])):
        folder = os.path.join(work, mode)
        os.mkdir(folder)
        target = 'windows' if wine else 'linux'
        result = run([cli, 'pack', source, '--split', '1M', '--password-file', pw, '--for', target, '-q', '-o',
                      folder, *extra])
        check(result.returncode == 0, f'pack {mode}: {result.stderr}')
        sets[mode] = os.path.join(folder, name + '.exe')

    # Progress on a terminal. Wine's own console is tested apart
    # (console_progress.sh); here the Linux programs only.
    if not wine:
        shown, status = under_pty([cli, 'extract', sets['classic'], '--password-file', pw, '-o',
                                   os.path.join(work, 'back')], work)
        check(status == 0, f'extract on a terminal: status {status}: {shown!r}')
        check(f'\r\x1b[KExtracting {name}.bin: 100%' in shown, f'extract\'s progress: {shown!r}')
        check(re.search(r'Writing|Checking and', shown) is None, f'extract speaks of writing: {shown!r}')
        check(f'Extracting {name}.bin: 100%\r\x1b[KWrote ' in shown, f'extract\'s line is not cleared: {shown!r}')
        os.chmod(sets['classic'], 0o755)
        stub_back = os.path.join(work, 'stub-back')
        os.mkdir(stub_back)
        shown, status = under_pty(['/bin/sh', '-c', f'exec {shlex.quote(sets["classic"])} --password-stdin '
                                   f'--output-dir {shlex.quote(stub_back)} < {shlex.quote(pw)}'], work)
        check(status == 0, f'the stub on a terminal: status {status}: {shown!r}')
        check(f'\rExtracting {name}.bin: 100%' in shown, f'the stub\'s progress: {shown!r}')
        shown, status = under_pty([cli, 'pack', source, '--crypt-only', '--password-file', pw, '--for', 'linux',
                                   '-o', os.path.join(work, 'packed')], work)
        check(status == 0 and re.search(r'\r\x1b\[KWriting \S+\.exe +\d+%', shown) is not None,
              f'pack\'s progress: {shown!r}')

    # A pipe whose reader goes after one byte, as `head` does.
    for mode, path in sets.items():
        for inherited in ('default', 'ignored'):
            trap = "trap '' PIPE; " if inherited == 'ignored' else ''
            command = ' '.join(shlex.quote(part) for part in program('extract', path, '--stdout', '--password-file',
                                                                     pw))
            result = run(['bash', '-c', f'{trap}{command} 2>{shlex.quote(work)}/err | head -c 1 >/dev/null; '
                          'echo ${PIPESTATUS[0]}'])
            with open(os.path.join(work, 'err'), encoding='utf-8', errors='replace') as handle:
                said = handle.read()
            check(result.stdout.strip() == '141', f'{mode}, SIGPIPE {inherited}: status {result.stdout.strip()}, '
                  f'not 141 ({said!r})')
            check(said == '', f'{mode}, SIGPIPE {inherited}: said {said!r}')
        # A reader that takes everything still gets it all, with status 0.
        whole = subprocess.run(program('extract', path, '--stdout', '--password-file', pw), capture_output=True)
        check(whole.returncode == 0 and whole.stdout == open(source, 'rb').read(),
              f'{mode}: the whole file to a pipe: status {whole.returncode}, {len(whole.stdout)} bytes')

    # Every help, each line within 80 columns, in this system's words.
    helps = {}
    for args in (['--help'], ['pack', '--help'], ['extract', '--help'], ['info', '--help'], ['verify', '--help']):
        result = run(program(*args))
        check(result.returncode == 0, f'{" ".join(args)}: status {result.returncode}')
        help_lines('farrowdeck-cli ' + ' '.join(args), result.stdout)
        helps[' '.join(args)] = result.stdout
    everything = '\n'.join(helps.values())
    stub = ([wine, sets['classic']] if wine else [sets['classic']])
    result = run(stub + ['--help'])
    check(result.returncode == 0 and f'{name}.sha256' in result.stdout, f'the stub\'s help: {result.stdout!r}')
    help_lines('the stub\'s --help', result.stdout)
    if wine:
        for words in ('sha256sum', 'On Linux', 'Linux, where', 'terminal'):
            check(words not in everything, f'the Windows help says "{words}"')
        check('Get-FileHash' in helps['--help'] and 'Get-FileHash' in helps['extract --help'],
              'the Windows help does not tell of Get-FileHash')
        check('terminal' not in result.stdout and 'console' in result.stdout, 'the Windows stub speaks of a terminal')
    else:
        check('Get-FileHash' not in everything, 'the Linux help tells of Get-FileHash')
        check('sha256sum -c --ignore-missing' in helps['--help'], 'the Linux help lacks sha256sum')
        check('console' not in result.stdout, 'the Linux stub speaks of a console')
    pack_help = ' '.join(helps['pack --help'].split())
    check('anyone with the set can read the password back' in pack_help,
          'pack --help does not say the classic password can be read from the set')

    # A missing file in the system's words.
    windows_words = ('The system cannot find the file specified', 'File not found')  # Windows', Wine's
    for args in (['extract', 'nosuch.exe'], ['info', 'nosuch.exe'], ['pack', 'nosuch.txt', '--crypt-only',
                                                                      '--password-file', pw]):
        result = run(program(*args), cwd=work)
        check(result.returncode == 1, f'{" ".join(args)}: status {result.returncode}')
        if wine:
            check('No such file or directory' not in result.stderr and
                  any(words in result.stderr for words in windows_words),
                  f'{" ".join(args)}: not Windows\' words: {result.stderr!r}')
        else:
            check('No such file or directory' in result.stderr, f'{" ".join(args)}: {result.stderr!r}')
finally:
    subprocess.run(['rm', '-rf', work])

print(f'system texts ({"Windows under Wine" if wine else "Linux"}): {checks} checks, {len(failures)} failures')
sys.exit(1 if failures else 0)
