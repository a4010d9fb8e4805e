#pragma once

#include <QString>

// The repository's root folder. The build hands it to every test program at compile time, so a
// test finds its fixtures wherever the build tree lives.
inline QString sourceTreeRoot() {
    return QStringLiteral(TAVRIN_SOURCE_ROOT);
}
