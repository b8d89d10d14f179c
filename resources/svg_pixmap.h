#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

namespace kv840 {

// Loads a picture file (SVG or a bitmap format; resource paths allowed). SVG pictures are
// rendered at `size`, or at their own default size when `size` is empty. Returns a null pixmap
// when the file is missing or unreadable.
QPixmap loadPicture(const QString& path, QSize size = QSize());

} // namespace kv840
