#pragma once
// The program's own pictures, drawn in code so the build needs no image
// files: the open button's folder and the window icon.

#include <QIcon>
#include <QPixmap>

namespace farrowdeck {

// A 16 x 16 yellow open folder.
QPixmap openFolderPicture();

// The program's icon: a folded amber sheet with a split through it.
QIcon applicationIcon();

}  // namespace farrowdeck
