#pragma once

#include <QColor>
#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QToolBar;
class QWidget;

// The find and share items at the head of the reading pane's toolbar. Share offers the open PDF
// only when it is a file on this machine: "Open With…" hands it to the desktop's PDF viewer,
// "Save a Copy…" writes a copy where the user chooses. A network address is never shared, since it
// may carry access to the file.
class ReaderToolbar : public QObject {
    Q_OBJECT

public:
    // How sharing reaches the desktop; tests replace them.
    struct Desktop {
        std::function<bool(const QUrl& file)> openWith; // default: QDesktopServices
        std::function<QString(QWidget* parent, const QString& suggestedName)> askSavePath; // "" cancels
    };

    explicit ReaderToolbar(QToolBar* toolbar, Desktop desktop = {});

    void setDocumentURL(const std::optional<QUrl>& file);
    // Draws the two icons in this colour (the look's text colour).
    void setIconColor(const QColor& color);
    const std::optional<QUrl>& documentURL() const { return m_file; }
    QAction* findAction() const { return m_find; }
    QAction* shareAction() const { return m_share; }
    QMenu* shareMenu() const { return m_menu; }

    // The two share actions, also callable directly.
    bool openWith();
    // Copies the file to the chosen path (replacing a file there); false when cancelled or failed.
    bool saveCopy();

Q_SIGNALS:
    void findRequested();
    // A copy could not be written; the text says why.
    void shareFailed(const QString& message);

private:
    QToolBar* m_toolbar;
    Desktop m_desktop;
    QAction* m_find;
    QAction* m_share;
    QMenu* m_menu;
    std::optional<QUrl> m_file;
};
