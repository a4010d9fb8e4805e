#pragma once

#include <QByteArray>
#include <QString>

// Reading whole files through one buffer.
namespace WholeFile {

// Reads the whole file at `path` into `buffer`, reusing its memory: many files read one after
// another through one buffer touch new pages only for the largest of them. False when the file
// cannot be opened or read.
bool readInto(const QString& path, QByteArray& buffer);

} // namespace WholeFile
