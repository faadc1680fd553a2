#!/usr/bin/python3
# Drives Thunar under a virtual display: right-clicks a file's row (found,
# like the menu's items, through the accessibility tree), finds "Pack with
# Farrowdeck" in the menu, saves a screenshot of the open menu, and clicks
# the entry. What the entry started
# is checked by the calling script. Exit 1 when the entry is not there.
import subprocess
import sys
import time

import pyatspi

SCREENSHOT = sys.argv[1]
FILE_NAME = sys.argv[2]
ENTRY = 'Pack with Farrowdeck'


def walk(node, depth=0):
    try:
        yield node
        count = node.childCount
    except Exception:
        return
    if depth > 40:
        return
    for i in range(min(count, 500)):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            yield from walk(child, depth + 1)


def find(test, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is None or (app.name or '').lower() != 'thunar':
                continue
            for node in walk(app):
                try:
                    if test(node):
                        return node
                except Exception:
                    pass
        time.sleep(0.3)
    return None


def extents(node):
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def menu_items():
    items = []
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None or (app.name or '').lower() != 'thunar':
            continue
        for node in walk(app):
            try:
                if node.getRoleName() == 'menu item' and node.getState().contains(pyatspi.STATE_SHOWING):
                    items.append(node.name)
            except Exception:
                pass
    return items


# The file's row in Thunar's list view, found by its name.
cell = find(lambda n: n.getRoleName() == 'table cell' and n.name == FILE_NAME, 30)
if cell is None:
    sys.exit('Thunar showed no row for the file')
box = extents(cell)
subprocess.run(['xdotool', 'mousemove', str(box.x + box.width // 2), str(box.y + box.height // 2),
                'click', '3'], check=True)
entry = find(lambda n: n.getRoleName() == 'menu item' and n.name == ENTRY
             and n.getState().contains(pyatspi.STATE_SHOWING), 15)
subprocess.run(['import', '-window', 'root', SCREENSHOT], check=True)
if entry is None:
    sys.exit('no "%s" in the menu; it holds: %s' % (ENTRY, ', '.join(menu_items())))
time.sleep(0.5)  # the menu settles in its place before it is clicked
box = extents(entry)
subprocess.run(['xdotool', 'mousemove', str(box.x + box.width // 2), str(box.y + box.height // 2),
                'click', '1'], check=True)
print('clicked "%s"' % ENTRY)
