#pragma once

#include "SourceTree.h"

#include <QFile>
#include <QString>

// Include "SourceTree.h" too in the test file itself: the build gives the root to the files that do.
// The hostile inputs kept in the repository ("tests/fixtures/hostile"), so a clone on its own runs them.
inline QString hostileFixture(const QString& name) {
    return sourceTreeRoot() + QStringLiteral("/tests/fixtures/hostile/") + name;
}

inline QByteArray readHostileFixture(const QString& name) {
    QFile file(hostileFixture(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
