#include "icons/SystemIcons.h"

#include <QDir>
#include <QPainter>
#include <QtDebug>

namespace SystemIcons {

void install() {
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& path : {QStringLiteral("/usr/share/icons"), QStringLiteral("/usr/local/share/icons")})
        if (!paths.contains(path) && QDir(path).exists())
            paths.append(path);
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QLatin1String(kThemeName));
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

void followLook(bool dark) {
    const QLatin1String wanted(dark ? kDarkThemeName : kThemeName);
    if (QIcon::themeName() != wanted) {
        install();
        QIcon::setThemeName(wanted);
    }
}

const QHash<QString, QString>& table() {
    static const QHash<QString, QString> names = {
        {QStringLiteral("arrow.clockwise.icloud"), QStringLiteral("view-refresh")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("download")},
        {QStringLiteral("arrow.left.arrow.right"), QStringLiteral("object-flip-horizontal")},
        {QStringLiteral("arrow.triangle.2.circlepath.icloud"), QStringLiteral("folder-sync")},
        {QStringLiteral("arrow.up.circle.fill"), QStringLiteral("go-up")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("view-fullscreen")},
        {QStringLiteral("arrow.up.right"), QStringLiteral("go-next")},
        {QStringLiteral("arrow.up.right.square"), QStringLiteral("window-new")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("edit-undo")},
        {QStringLiteral("arrow.uturn.forward"), QStringLiteral("edit-redo")},
        {QStringLiteral("bold"), QStringLiteral("format-text-bold")},
        {QStringLiteral("bookmark"), QStringLiteral("bookmark-new")},
        {QStringLiteral("bookmark.fill"), QStringLiteral("bookmarks")},
        {QStringLiteral("books.vertical"), QStringLiteral("view-list-icons")},
        {QStringLiteral("bubble.left"), QStringLiteral("mail-message")},
        {QStringLiteral("bubble.left.fill"), QStringLiteral("mail-message")},
        {QStringLiteral("calendar.day.timeline.left"), QStringLiteral("view-calendar-timeline")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("dialog-ok-apply")},
        {QStringLiteral("checkmark.icloud"), QStringLiteral("checkmark")},
        {QStringLiteral("chevron.down"), QStringLiteral("go-down")},
        {QStringLiteral("chevron.left"), QStringLiteral("go-previous")},
        {QStringLiteral("chevron.right"), QStringLiteral("go-next")},
        {QStringLiteral("chevron.up"), QStringLiteral("go-up")},
        {QStringLiteral("circle.lefthalf.filled"), QStringLiteral("color-management")},
        {QStringLiteral("doc"), QStringLiteral("document-new")},
        {QStringLiteral("doc.badge.plus"), QStringLiteral("document-import")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy")},
        {QStringLiteral("doc.text"), QStringLiteral("document-preview")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("document-preview")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("overflow-menu")},
        {QStringLiteral("envelope.badge"), QStringLiteral("mail-unread-new")},
        {QStringLiteral("eraser"), QStringLiteral("draw-eraser")},
        {QStringLiteral("exclamationmark.icloud.fill"), QStringLiteral("emblem-error")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("folder.badge.gearshape"), QStringLiteral("folder-open")},
        {QStringLiteral("folder.badge.minus"), QStringLiteral("list-remove")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-new")},
        {QStringLiteral("highlighter"), QStringLiteral("draw-highlight")},
        {QStringLiteral("icloud.and.arrow.down"), QStringLiteral("cloud-download")},
        {QStringLiteral("icloud.slash"), QStringLiteral("network-disconnect")},
        {QStringLiteral("iphone"), QStringLiteral("smartphone")},
        {QStringLiteral("link"), QStringLiteral("edit-link")},
        {QStringLiteral("link.badge.plus"), QStringLiteral("insert-link")},
        {QStringLiteral("list.number"), QStringLiteral("format-list-ordered")},
        {QStringLiteral("lock.fill"), QStringLiteral("object-locked")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("moon"), QStringLiteral("weather-clear-night")},
        {QStringLiteral("note.text"), QStringLiteral("note")},
        {QStringLiteral("note.text.badge.plus"), QStringLiteral("document-new")},
        {QStringLiteral("pencil"), QStringLiteral("document-edit")},
        {QStringLiteral("pencil.tip"), QStringLiteral("draw-freehand")},
        {QStringLiteral("pencil.tip.crop.circle"), QStringLiteral("draw-brush")},
        {QStringLiteral("pencil.tip.crop.circle.fill"), QStringLiteral("draw-brush")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("user-identity")},
        {QStringLiteral("plus"), QStringLiteral("list-add")},
        {QStringLiteral("questionmark.bubble"), QStringLiteral("help-contents")},
        {QStringLiteral("quote.opening"), QStringLiteral("format-text-blockquote")},
        {QStringLiteral("rectangle.split.2x1"), QStringLiteral("view-split-left-right")},
        {QStringLiteral("sidebar.leading"), QStringLiteral("view-left-new")},
        {QStringLiteral("sidebar.left"), QStringLiteral("view-left-new")},
        {QStringLiteral("sparkles"), QStringLiteral("tools-wizard")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("document-save")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("document-share")},
        {QStringLiteral("sun.max"), QStringLiteral("weather-clear")},
        {QStringLiteral("tag"), QStringLiteral("tag")},
        {QStringLiteral("text.book.closed"), QStringLiteral("bookmarks")},
        {QStringLiteral("text.cursor"), QStringLiteral("edit-select-text")},
        {QStringLiteral("text.quote"), QStringLiteral("format-text-blockquote")},
        {QStringLiteral("textformat.size.larger"), QStringLiteral("format-font-size-more")},
        {QStringLiteral("textformat.size.smaller"), QStringLiteral("format-font-size-less")},
        {QStringLiteral("trash"), QStringLiteral("edit-delete")},
        {QStringLiteral("tray.and.arrow.down"), QStringLiteral("document-import")},
        {QStringLiteral("wifi.slash"), QStringLiteral("network-disconnect")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("dialog-cancel")},
    };
    return names;
}

std::optional<QString> themeIconName(const QString& systemName) {
    const auto found = table().constFind(systemName);
    if (found == table().constEnd())
        return std::nullopt;
    return *found;
}

QIcon icon(const QString& systemName) {
    // The table names Breeze icons: make sure Breeze is the theme they are looked up in.
    static const bool installed = [] {
        if (QIcon::themeName() != QLatin1String(kThemeName) &&
            QIcon::themeName() != QLatin1String(kDarkThemeName))
            install();
        return true;
    }();
    Q_UNUSED(installed);
    const auto name = themeIconName(systemName);
    if (!name) {
        qWarning("SystemIcons: no theme icon for the system image \"%s\"", qPrintable(systemName));
        return {};
    }
    return QIcon::fromTheme(*name);
}

namespace {

int pixelsFor(int size, qreal devicePixelRatio) {
    return qMax(1, qRound(size * devicePixelRatio));
}

} // namespace

void prepare(const QString& systemName, int size, qreal devicePixelRatio) {
    const int pixels = pixelsFor(size, devicePixelRatio);
    (void)icon(systemName).pixmap(QSize(pixels, pixels));
}

QPixmap tinted(const QString& systemName, int size, const QColor& color, qreal devicePixelRatio) {
    const int pixels = pixelsFor(size, devicePixelRatio);
    QPixmap shape = icon(systemName).pixmap(QSize(pixels, pixels));
    QPixmap result(pixels, pixels);
    result.fill(Qt::transparent);
    if (!shape.isNull()) {
        QPainter painter(&result);
        painter.drawPixmap(QRect(0, 0, pixels, pixels), shape);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(result.rect(), color);
    }
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QIcon tintedIcon(const QString& systemName, int size, const QColor& color) {
    QIcon result;
    for (qreal ratio : {1.0, 2.0})
        result.addPixmap(tinted(systemName, size, color, ratio));
    return result;
}

} // namespace SystemIcons
