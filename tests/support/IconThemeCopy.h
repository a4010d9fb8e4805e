#pragma once

#include "icons/SystemIcons.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

// The icon theme of the program made a copy, in a temporary folder, of the installed Breeze icons that
// the program's icon table names. removeIconFiles() takes the copied icons away: whatever is drawn
// afterwards comes from what Qt had read before, and an icon read only then comes out empty. The
// theme the process had is back when the copy goes.
class IconThemeCopy {
public:
    IconThemeCopy()
        : m_paths(QIcon::themeSearchPaths()), m_name(QIcon::themeName()),
          m_fallback(QIcon::fallbackThemeName()) {
        const QString source = QStringLiteral("/usr/share/icons/") + QLatin1String(SystemIcons::kThemeName);
        QSet<QString> wanted;
        for (const QString& name : SystemIcons::table())
            wanted.insert(name + QStringLiteral(".svg"));
        const QDir target(m_dir.filePath(QLatin1String(SystemIcons::kThemeName)));
        target.mkpath(QStringLiteral("."));
        QFile::copy(source + QStringLiteral("/index.theme"), target.filePath(QStringLiteral("index.theme")));
        QDirIterator files(source, {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            if (!wanted.contains(files.fileName()))
                continue;
            const QString relative = QDir(source).relativeFilePath(file);
            target.mkpath(QFileInfo(relative).path());
            if (QFile::copy(file, target.filePath(relative)))
                m_files.append(target.filePath(relative));
        }
        QIcon::setThemeSearchPaths({m_dir.path()});
        QIcon::setThemeName(QLatin1String(SystemIcons::kThemeName));
        QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    }
    ~IconThemeCopy() {
        QIcon::setThemeSearchPaths(m_paths);
        QIcon::setThemeName(m_name);
        QIcon::setFallbackThemeName(m_fallback);
    }
    IconThemeCopy(const IconThemeCopy&) = delete;
    IconThemeCopy& operator=(const IconThemeCopy&) = delete;

    // False where Breeze is not installed.
    bool isUsable() const { return !m_files.isEmpty(); }

    void removeIconFiles() {
        for (const QString& file : m_files)
            QFile::remove(file);
    }

    // Whether a pixmap has any pixel that is not fully transparent.
    static bool hasInk(const QPixmap& pixmap) {
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0)
                    return true;
        return false;
    }

private:
    QTemporaryDir m_dir;
    QStringList m_paths;
    QString m_name;
    QString m_fallback;
    QStringList m_files;
};
