#pragma once
// The program's own pictures, drawn in code so the build needs no image
// files: the open button's folder and the window icon. The icon that the
// desktop shows for the installed program (tools/RenderIcons.cpp) is drawn
// by the same code, and its scalable form is written from the same figures.

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <string>

namespace farrowdeck {

// A 16 x 16 yellow open folder.
QPixmap openFolderPicture();

// The program's icon: an amber sheet with a dashed cut through it.
QIcon applicationIcon();
// The icon at size x size pixels.
QImage applicationPicture(int size);
// The icon as an SVG document.
std::string applicationPictureSvg();

}  // namespace farrowdeck
