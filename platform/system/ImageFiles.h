// ImageFiles: images and icons read from files whose name gives their format (":/PaperClip.png"),
// read by that format alone. Qt left to find a format itself, even from a name's ending, asks
// every image-format plugin whether it can read the file first, which loads all of them and the
// libraries they bring (tens of milliseconds, at the program's start). A file whose content is
// not of the format its name gives reads as a null image. Images: any thread; icons: GUI thread.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

// The image in `inPath`, read by the format its name ends with; null when it cannot be read so.
QImage ReadImageAsNamed(const QString& inPath);
// The same as an icon; null when the image is. Before the GUI application exists (no pixmap
// can be made then) it is Qt's own icon of the file, which guesses the format when drawn.
QIcon IconAsNamed(const QString& inPath);
