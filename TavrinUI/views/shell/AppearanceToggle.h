#pragma once

#include <QPointer>
#include <QToolButton>

class QAction;
class ReaderShellState;

// The sidebar's appearance button: its pictogram, help text and accessible name follow the stored
// appearance; a click switches between light and dark; its context menu's "Follow System" returns
// to the desktop's choice.
class AppearanceToggle : public QToolButton {
    Q_OBJECT

public:
    explicit AppearanceToggle(ReaderShellState* state, QWidget* parent = nullptr);

    QAction* followSystemAction() const { return m_followSystem; }
    // The system image shown now.
    const QString& systemImage() const { return m_systemImage; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refresh();

    QPointer<ReaderShellState> m_state;
    QAction* m_followSystem;
    QString m_systemImage;
};
