#pragma once

#include "sync/workspace/WorkspaceObject.h"
#include "widgets/AlertDialog.h"

#include <QPointer>
#include <QWidget>

class FlatButton;
class LineClampLabel;
class NotesPanelModel;
class PictogramButton;

// The card of an excerpt beside the page: the lifted passage as an italic quote of at most four
// lines, "Source" to go back to it, and a delete button that asks first; its context menu deletes
// at once. Accent-tinted, with a bar along its leading edge.
class ExcerptCard : public QWidget {
    Q_OBJECT

public:
    ExcerptCard(NotesPanelModel& panel, WorkspaceObject card, QWidget* parent = nullptr);

    void setCard(WorkspaceObject card);
    const WorkspaceObject& card() const { return m_card; }
    LineClampLabel* quote() const { return m_quote; }
    FlatButton* sourceButton() const { return m_source; }
    PictogramButton* deleteButton() const { return m_delete; }
    AlertDialog* deleteConfirmation() const { return m_confirm; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    NotesPanelModel& m_panel;
    WorkspaceObject m_card;
    LineClampLabel* m_quote;
    FlatButton* m_source;
    PictogramButton* m_delete;
    QPointer<AlertDialog> m_confirm;
};
