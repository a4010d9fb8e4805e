#pragma once

#include <QDialog>
#include <QPointer>

class QVBoxLayout;

// The notes panel of compact width: a sheet titled "Workspace" with a "Done" button, holding the
// panel in its list form. Closing it in any way reports finished(); the panel is handed back with
// takePanel().
class NotesSheet : public QDialog {
    Q_OBJECT

public:
    explicit NotesSheet(QWidget* parent = nullptr);

    void setPanel(QWidget* panel);
    // The panel, no longer a child of the sheet; null when none was set.
    QWidget* takePanel();

private:
    QVBoxLayout* m_content;
    QPointer<QWidget> m_panel;
};
