#include "ReaderToolbar.h"

#include "icons/SystemIcons.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>
#include <QToolBar>
#include <QToolButton>

namespace {

// Writes the whole file anew through a temporary one, so that a failed copy leaves nothing behind.
bool copyFile(const QString& from, const QString& to, QString* error) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        *error = source.errorString();
        return false;
    }
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly)) {
        *error = target.errorString();
        return false;
    }
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty() || target.write(chunk) != chunk.size()) {
            *error = source.error() != QFile::NoError ? source.errorString() : target.errorString();
            target.cancelWriting();
            return false;
        }
    }
    if (!target.commit()) {
        *error = target.errorString();
        return false;
    }
    return true;
}

} // namespace

ReaderToolbar::ReaderToolbar(QToolBar* toolbar, Desktop desktop)
    : QObject(toolbar), m_toolbar(toolbar), m_desktop(std::move(desktop)) {
    if (!m_desktop.openWith)
        m_desktop.openWith = [](const QUrl& file) {
            return QDesktopServices::openUrl(file);
        };
    if (!m_desktop.askSavePath)
        m_desktop.askSavePath = [](QWidget* parent, const QString& suggested) {
            return QFileDialog::getSaveFileName(parent, QStringLiteral("Save a Copy"), suggested,
                                                QStringLiteral("PDF documents (*.pdf)"));
        };

    m_find = toolbar->addAction(SystemIcons::icon(QStringLiteral("magnifyingglass")),
                                QStringLiteral("Find in document"));
    m_find->setShortcut(QKeySequence::Find);
    connect(m_find, &QAction::triggered, this, &ReaderToolbar::findRequested);

    m_menu = new QMenu(toolbar);
    connect(m_menu->addAction(QStringLiteral("Open With…")), &QAction::triggered, this,
            &ReaderToolbar::openWith);
    connect(m_menu->addAction(QStringLiteral("Save a Copy…")), &QAction::triggered, this,
            &ReaderToolbar::saveCopy);
    m_share = toolbar->addAction(SystemIcons::icon(QStringLiteral("square.and.arrow.up")),
                                 QStringLiteral("Share PDF"));
    m_share->setMenu(m_menu);
    if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(m_share)))
        button->setPopupMode(QToolButton::InstantPopup);
    m_share->setVisible(false);
}

void ReaderToolbar::setDocumentURL(const std::optional<QUrl>& file) {
    m_file = file && file->isLocalFile() ? file : std::nullopt;
    m_share->setVisible(m_file.has_value());
}

void ReaderToolbar::setIconColor(const QColor& color) {
    const qreal ratio = m_toolbar->devicePixelRatioF();
    m_find->setIcon(QIcon(SystemIcons::tinted(QStringLiteral("magnifyingglass"), 20, color, ratio)));
    m_share->setIcon(QIcon(SystemIcons::tinted(QStringLiteral("square.and.arrow.up"), 20, color, ratio)));
}

bool ReaderToolbar::openWith() {
    return m_file && m_desktop.openWith(*m_file);
}

bool ReaderToolbar::saveCopy() {
    if (!m_file)
        return false;
    const QFileInfo source(m_file->toLocalFile());
    const QString suggested = QDir(QDir::homePath()).filePath(source.fileName());
    const QString target = m_desktop.askSavePath(m_toolbar->window(), suggested);
    if (target.isEmpty())
        return false;
    QString error;
    if (QFileInfo(target).canonicalFilePath() == source.canonicalFilePath())
        return true; // saving onto itself: nothing to copy
    if (!copyFile(source.filePath(), target, &error)) {
        Q_EMIT shareFailed(QStringLiteral("The copy could not be saved: ") + error);
        return false;
    }
    return true;
}
