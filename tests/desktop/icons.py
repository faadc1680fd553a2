#!/usr/bin/python3
# The installed icons as the desktop loads them (GdkPixbuf, with librsvg for
# the SVG): every PNG has its size, and the scalable SVG, rendered at the
# larger sizes, is the same picture as the PNG of that size. Below 48 pixels
# the PNGs keep their outline a whole pixel wide, so they are not compared.
# Usage: icons.py HICOLOR_FOLDER
import sys

import gi
gi.require_version('GdkPixbuf', '2.0')
from gi.repository import GdkPixbuf

root = sys.argv[1]
failures = []
for size in (16, 22, 24, 32, 48, 64, 128, 256):
    png = GdkPixbuf.Pixbuf.new_from_file('%s/%dx%d/apps/farrowdeck.png' % (root, size, size))
    if (png.get_width(), png.get_height(), png.get_has_alpha()) != (size, size, True):
        failures.append('%dpx PNG is %dx%d' % (size, png.get_width(), png.get_height()))
        continue
    if size < 48:
        continue
    svg = GdkPixbuf.Pixbuf.new_from_file_at_size('%s/scalable/apps/farrowdeck.svg' % root, size, size)
    a, b = png.get_pixels(), svg.get_pixels()
    if len(a) != len(b):
        failures.append('%dpx: the SVG renders to another size' % size)
        continue
    difference = sum(abs(x - y) for x, y in zip(a, b)) / len(a)
    covered = sum(1 for alpha in b[3::4] if alpha > 128) / (size * size)
    print('%dpx: mean difference %.2f of 255, %.0f%% covered' % (size, difference, covered * 100))
    if difference > 2.0:
        failures.append('%dpx: the SVG and the PNG differ (%.2f)' % (size, difference))
    if covered < 0.3:
        failures.append('%dpx: the picture is nearly empty' % size)
for failure in failures:
    print('FAIL:', failure)
sys.exit(1 if failures else 0)
