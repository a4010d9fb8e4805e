#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

// Renders a widget to "<test program folder>/screens/<name>.png" for a person to look at, after
// letting pending layout and palette changes land. Returns the file's path.
inline QString saveScreenshot(QWidget& widget, const QString& name) {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QDir folder(QCoreApplication::applicationDirPath());
    folder.mkpath(QStringLiteral("screens"));
    const QString path = folder.filePath(QStringLiteral("screens/") + name + QStringLiteral(".png"));
    widget.grab().save(path);
    return path;
}

// Where a screenshot that a test renders itself should go.
inline QString screenshotPath(const QString& fileName) {
    QDir folder(QCoreApplication::applicationDirPath());
    folder.mkpath(QStringLiteral("screens"));
    return folder.filePath(QStringLiteral("screens/") + fileName);
}
