#!/usr/bin/python3
# Drives Thunar under a virtual display through its accessibility tree:
# right-clicks rows of its list view and looks for "Pack with Farrowdeck" in
# the menu. What the entry started or removed is checked by the calling
# script.
#   thunar_menu.py first SCREENSHOT FILE FOLDER  the folder's menu has no
#       entry; the file's has it (a screenshot of that menu is saved), and
#       it is clicked
#   thunar_menu.py again FILE                     the file's entry is clicked
# Exit 1 when a menu is not as it should be.
import subprocess
import sys
import time

import pyatspi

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


def thunar_nodes():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None or (app.name or '').lower() != 'thunar':
            continue
        yield from walk(app)


def find(test, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        for node in thunar_nodes():
            try:
                if test(node):
                    return node
            except Exception:
                pass
        time.sleep(0.3)
    return None


def showing_menu_items():
    items = []
    for node in thunar_nodes():
        try:
            if node.getRoleName() == 'menu item' and node.getState().contains(pyatspi.STATE_SHOWING):
                items.append(node.name)
        except Exception:
            pass
    return items


def click(node, button):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(['xdotool', 'mousemove', str(box.x + box.width // 2), str(box.y + box.height // 2),
                    'click', str(button)], check=True)


def open_menu_of(name):
    """Right-clicks the row named `name`; returns the items of its menu."""
    cell = find(lambda n: n.getRoleName() == 'table cell' and n.name == name, 30)
    if cell is None:
        sys.exit('Thunar showed no row for %r' % name)
    click(cell, 3)
    deadline = time.time() + 15
    while time.time() < deadline:
        items = showing_menu_items()
        # The menu is complete once its last entry, Properties, is there.
        if any(item.startswith('Properties') for item in items):
            return items
        time.sleep(0.3)
    sys.exit('no menu opened for %r' % name)


def click_entry(screenshot=None):
    entry = find(lambda n: n.getRoleName() == 'menu item' and n.name == ENTRY
                 and n.getState().contains(pyatspi.STATE_SHOWING), 15)
    if screenshot:
        subprocess.run(['import', '-window', 'root', screenshot], check=True)
    if entry is None:
        sys.exit('no "%s" in the menu; it holds: %s' % (ENTRY, ', '.join(showing_menu_items())))
    time.sleep(0.5)  # the menu settles in its place before it is clicked
    click(entry, 1)
    print('clicked "%s"' % ENTRY)


if sys.argv[1] == 'first':
    screenshot, file_name, folder_name = sys.argv[2:5]
    items = open_menu_of(folder_name)
    if ENTRY in items:
        sys.exit('a folder got "%s": %s' % (ENTRY, ', '.join(items)))
    print('the folder\'s menu has no "%s"' % ENTRY)
    subprocess.run(['xdotool', 'key', 'Escape'], check=True)
    time.sleep(0.5)
    open_menu_of(file_name)
    click_entry(screenshot)
else:
    open_menu_of(sys.argv[2])
    click_entry()
