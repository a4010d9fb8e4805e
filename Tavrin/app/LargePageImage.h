#pragma once

#include <QImage>
#include <QSize>

// A new image whose pixels lie in memory the system may back with large pages. Every first touch of an
// ordinary 4 KB page costs a page fault, which in a starting process on a virtual machine costs more
// than drawing into it; a large page is one fault for 2 MB. Small images, and systems without large
// pages, get an ordinary image. The pixels are not cleared.
QImage largePageImage(QSize size, QImage::Format format);
