#!/usr/bin/env python3
"""Each system's quick start, as cmake/QuickStart.cmake writes it from
help/Farrowdeck.htm: the shared text in both, each system's own words only
in its page, no section marker left, a page that parses; a broken marker
fails the build and leaves no page; and the page the build ships for Linux
is that system's.
   quick_start.py SOURCE_DIR SHIPPED_PAGE"""
import html.parser
import os
import subprocess
import sys
import tempfile

source_dir, shipped = sys.argv[1], sys.argv[2]
page = os.path.join(source_dir, 'help', 'Farrowdeck.htm')
script = os.path.join(source_dir, 'cmake', 'QuickStart.cmake')
failures = []


def write(system, source, out):
    return subprocess.run(['cmake', f'-DSYSTEM={system}', f'-DIN={source}', f'-DOUT={out}', '-P', script],
                          capture_output=True, text=True)


class Tags(html.parser.HTMLParser):
    """Open and close tags must pair up, or a dropped section cut one."""
    VOID = {'meta', 'br', 'img', 'hr', 'link', 'input'}

    def __init__(self):
        super().__init__()
        self.stack, self.errors = [], []

    def handle_starttag(self, tag, attrs):
        if tag not in self.VOID:
            self.stack.append(tag)

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            self.errors.append(f'</{tag}> closes {self.stack[-1:] or "nothing"}')
        else:
            self.stack.pop()


# What only one system's page may say: the other system's tools and ways.
only = {
    'linux': ['chmod +x', './report.exe', 'sha256sum -c', '~/.config/Quorvane', 'cannot execute binary file'],
    'windows': ['Get-FileHash', 'certutil', 'regsvr32', 'open a command prompt (or PowerShell) in that folder',
                'report.exe --output-dir C:\\restored'],
}
shared = ['By default the password is not encryption', 'farrowdeck-cli pack --encrypt', 'The checksum file',
          '--name NEWNAME', 'Making a set']

with tempfile.TemporaryDirectory() as work:
    pages = {}
    for system in only:
        out = os.path.join(work, f'{system}.htm')
        result = write(system, page, out)
        if result.returncode != 0:
            failures.append(f'{system}: QuickStart.cmake failed: {result.stderr}')
            continue
        raw = open(out, encoding='utf-8').read()
        pages[system] = raw
        # Words are looked for across the page's line breaks.
        text = ' '.join(raw.split())
        if '<!-- linux' in text or '<!-- windows' in text or ':linux -->' in text or ':windows -->' in text:
            failures.append(f'{system}: a section marker is left in the page')
        for words in only[system]:
            if words not in text:
                failures.append(f'{system}: the page lacks its own "{words}"')
        for other, words_list in only.items():
            if other != system:
                for words in words_list:
                    if words in text:
                        failures.append(f'{system}: the page says {other}\'s "{words}"')
        for words in shared:
            if text.count(words) != 1:
                failures.append(f'{system}: "{words}" appears {text.count(words)} times, not once')
        tags = Tags()
        tags.feed(raw)
        tags.close()
        failures.extend(f'{system}: {error}' for error in tags.errors)
        if tags.stack:
            failures.append(f'{system}: tags left open: {tags.stack}')

    # A section without its end, or a marker inside a line, stops the build.
    source = open(page, encoding='utf-8').read()
    broken = {
        'an unended section': source.replace('<!-- :windows -->\n', '', 1),
        'a marker within a line': source.replace('<!-- linux: -->\n', '<p><!-- linux: -->\n', 1),
        'a misspelt marker': source.replace('<!-- :linux -->\n', '<!-- linux -->\n', 1),
    }
    for label, text in broken.items():
        bad = os.path.join(work, 'broken.htm')
        with open(bad, 'w', encoding='utf-8') as handle:
            handle.write(text)
        out = os.path.join(work, f'broken-{len(label)}.htm')
        result = write('linux', bad, out)
        if result.returncode == 0:
            failures.append(f'{label}: QuickStart.cmake took it')
        if os.path.exists(out) or os.path.exists(out + '.part'):
            failures.append(f'{label}: a page was written')
    if write('macos', page, os.path.join(work, 'x.htm')).returncode == 0:
        failures.append('an unknown system was taken')

    if 'linux' in pages and open(shipped, encoding='utf-8').read() != pages['linux']:
        failures.append(f'{shipped} is not the Linux page')

for failure in failures:
    print('FAIL:', failure)
print(f'quick start: {len(only)} systems, {len(failures)} failures')
sys.exit(1 if failures else 0)
