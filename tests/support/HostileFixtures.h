#pragma once

#include "SourceTree.h"

#include <QDir>
#include <QFile>
#include <QString>

// Include "SourceTree.h" too in the test file itself: the build gives the root to the files that do.
// The hostile inputs kept beside the checkout ("<root>/../shared/fixtures/hostile"); a worktree one
// folder further down finds them one level higher.
inline QString hostileFixture(const QString& name) {
    const QString path = QStringLiteral("/shared/fixtures/hostile/") + name;
    const QString beside = sourceTreeRoot() + QStringLiteral("/..") + path;
    if (QFile::exists(beside))
        return QDir::cleanPath(beside);
    return QDir::cleanPath(sourceTreeRoot() + QStringLiteral("/../..") + path);
}

inline QByteArray readHostileFixture(const QString& name) {
    QFile file(hostileFixture(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
