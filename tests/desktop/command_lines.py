#!/usr/bin/python3
# The command lines of the Nemo action and the Thunar action carry a file's
# full path whole to the launcher they run, and the launcher hands it on
# to the program, for a table of awkward names and an awkward program path.
# Both file managers split their command line with GLib's shell parser, and
# read their files with GLib's key-file reader (Nemo) and an XML parser
# (Thunar): those real readers are used here, and the command line they
# give is run. Nemo fills %U with the file's URI between double quotes
# (Quote=double); Thunar fills %f shell-quoted. The program is a recorder
# that writes its arguments down.
# Usage: command_lines.py REGISTRAR
import os
import subprocess
import sys
import tempfile
import xml.dom.minidom

import gi
gi.require_version('GLib', '2.0')
gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib

registrar = sys.argv[1]
NAMES = [
    'plain.txt', 'two  spaces.txt', "it's.txt", 'say "hi".txt', 'cost $HOME.txt', 'tick `id`.txt',
    'back\\slash.txt', 'trailing\\', 'semi;amp&pipe|.txt', '<angle>.txt', '%f %U %%.txt', '#hash.txt',
    '\u65e5\u672c\u8a9e.txt', 'tab\there.txt', 'new\nline.txt', '-dash.txt', '~tilde.txt',
]
failures = []

with tempfile.TemporaryDirectory() as work:
    env = dict(os.environ, HOME=work, XDG_DATA_HOME=work + '/data', XDG_CONFIG_HOME=work + '/config',
               XDG_CONFIG_DIRS=work + '/none')
    program = work + "/apps it's \"$x\" `y` \\ z/farrowdeck"
    launcher = work + '/data/farrowdeck/pack-with-farrowdeck'
    record = work + '/record'
    os.makedirs(os.path.dirname(program))
    with open(program, 'w') as f:
        f.write('#!/bin/sh\nprintf \'%s\\0\' "$@" > "$RECORD"\n')
    os.chmod(program, 0o755)
    os.makedirs(work + '/files')
    subprocess.run([registrar, '--register', '--silent', '--', program], env=env, check=True)

    nemo = GLib.KeyFile()
    nemo.load_from_file(work + '/data/nemo/actions/farrowdeck-pack.nemo_action', GLib.KeyFileFlags.NONE)
    exec_line = nemo.get_string('Nemo Action', 'Exec')
    if nemo.get_string('Nemo Action', 'Quote') != 'double':
        failures.append('Nemo: Quote is not double')

    document = xml.dom.minidom.parse(work + '/config/Thunar/uca.xml')
    commands = [a.getElementsByTagName('command')[0].firstChild.data
                for a in document.getElementsByTagName('action')
                if a.getElementsByTagName('unique-id')[0].firstChild.data.strip()
                == 'farrowdeck-pack-with-farrowdeck']
    if len(commands) != 1:
        failures.append('Thunar: %d actions of ours' % len(commands))
    thunar_line = commands[0]

    def run(argv):
        """What the program got when the file manager ran `argv`."""
        if os.path.exists(record):
            os.remove(record)
        subprocess.run(argv, env=dict(env, RECORD=record), check=True)
        with open(record, 'rb') as f:
            return [os.fsdecode(a) for a in f.read().split(b'\0')[:-1]]

    for name in NAMES:
        path = work + '/files/' + name
        with open(path, 'w') as f:
            f.write('x')
        uri = Gio.File.new_for_path(path).get_uri()
        ok, argv = GLib.shell_parse_argv(exec_line.replace('%U', '"' + uri + '"'))
        got = [argv[0], GLib.filename_from_uri(argv[1])[0]] if ok and len(argv) == 2 else argv
        if got != [launcher, path]:
            failures.append('Nemo: %r gave %r' % (name, argv))
        else:
            # The program takes a file: URI for the path it names.
            given = run(argv)
            if len(given) != 1 or GLib.filename_from_uri(given[0])[0] != path:
                failures.append('Nemo: %r reached the program as %r' % (name, given))
        ok, argv = GLib.shell_parse_argv(thunar_line.replace('%f', GLib.shell_quote(path)))
        if argv != [launcher, path]:
            failures.append('Thunar: %r gave %r' % (name, argv))
        elif run(argv) != [path]:
            failures.append('Thunar: %r reached the program as %r' % (name, run(argv)))

for failure in failures:
    print('FAIL:', failure)
print('%d names through the Nemo and Thunar command lines, %d failures' % (len(NAMES), len(failures)))
sys.exit(1 if failures else 0)
