#pragma once

#include "notes/CardTextDraft.h"
#include "notes/NotesSections.h"
#include "sync/workspace/WorkspaceObject.h"
#include "widgets/AlertDialog.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class FlatButton;
class GrowingTextField;
class NotesPanelModel;
class PictogramButton;
class QAbstractButton;
class QLabel;
class QVBoxLayout;

// One card of the compact list: an excerpt (its text in italics and "Source"), a comment (a tap
// opens the comment editor; numbered source chips) or a project note (edited in place, saved
// 0.6 s after typing stops, on leaving the field and when the row goes). Its form follows the card.
class DrawingPreview;

class CardRow : public QWidget {
    Q_OBJECT

public:
    CardRow(NotesPanelModel& panel, WorkspaceObject card, bool isLinking, std::shared_ptr<Clock> clock,
            QWidget* parent = nullptr);
    ~CardRow() override;

    void setCard(WorkspaceObject card, bool isLinking);
    const WorkspaceObject& card() const { return m_card; }
    CardRowForm form() const { return m_form; }
    CardTextDraft& draft() const { return *m_draft; }

    GrowingTextField* textField() const { return m_field; }
    QAbstractButton* commentButton() const { return m_commentButton; }
    // A comment's drawing, when it has one worth showing.
    DrawingPreview* drawingPreview() const { return m_drawing; }
    QList<QAbstractButton*> sourceChips() const { return m_chips; }
    QLabel* sourcesCaption() const { return m_caption; }
    FlatButton* linkButton() const { return m_link; }
    FlatButton* sourceButton() const { return m_source; }
    PictogramButton* deleteButton() const { return m_delete; }
    AlertDialog* deleteConfirmation() const { return m_confirm; }
    // The texts the content shows (the comment's text or placeholder, the excerpt's text).
    QStringList shownTexts() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();

    NotesPanelModel& m_panel;
    WorkspaceObject m_card;
    bool m_isLinking = false;
    CardRowForm m_form;
    std::unique_ptr<CardTextDraft> m_draft;
    QVBoxLayout* m_column;
    GrowingTextField* m_field = nullptr;
    QAbstractButton* m_commentButton = nullptr;
    DrawingPreview* m_drawing = nullptr;
    QList<QAbstractButton*> m_chips;
    QLabel* m_caption = nullptr;
    FlatButton* m_link = nullptr;
    FlatButton* m_source = nullptr;
    PictogramButton* m_delete = nullptr;
    QList<QLabel*> m_texts;
    QPointer<AlertDialog> m_confirm;
};
