#pragma once

#include "library/LibraryDocument.h"
#include "notes/CardTextDraft.h"
#include "sync/workspace/WorkspaceObject.h"
#include "widgets/AlertDialog.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class DrawingPreview;
class GrowingTextField;
class NotesPanelModel;
class PictogramButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The full card of a comment or note beside the page: its number, the labels of its sources, its
// text in a field that saves 0.6 s after typing stops, the source chips (or the page of a note),
// and buttons to link it and delete it; its context menu edits or deletes. A note is a rounded
// card in indigo; a comment a yellow bubble whose tail points at the page. Every action goes to the
// panel's model; the card writes nothing itself.
class NoteCard : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        WorkspaceObject note;
        bool isLinking = false;
        bool isActive = false;
        std::optional<int> badgeNumber;
        std::optional<QUuid> currentDocumentId;
        QList<LibraryDocument> documents;
        bool operator==(const Inputs&) const = default;
    };

    NoteCard(NotesPanelModel& panel, Inputs inputs, std::shared_ptr<Clock> clock, QWidget* parent = nullptr);
    ~NoteCard() override;

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    QUuid cardId() const { return m_inputs.note.id; }
    bool isNote() const;

    GrowingTextField* textField() const { return m_field; }
    // A comment's drawing, shown instead of the text field when it has one worth showing.
    DrawingPreview* drawingPreview() const { return m_drawing; }
    CardTextDraft& draft() const { return *m_draft; }
    QLabel* badge() const { return m_badge; }
    QList<QWidget*> labelCapsules() const;
    QList<QWidget*> sourceChips() const;
    QLabel* pageLabel() const { return m_page; }
    PictogramButton* linkButton() const { return m_link; }
    PictogramButton* documentMenuButton() const { return m_documentsButton; }
    PictogramButton* deleteButton() const { return m_delete; }
    AlertDialog* deleteConfirmation() const { return m_confirm; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The card's fill by its class, translucent over the panel.
    QColor fill() const;
    void rebuild();
    void rebuildDrawing();
    void rebuildLabels();
    void rebuildFoot();
    void openDocumentMenu();
    void confirmDelete();

    NotesPanelModel& m_panel;
    Inputs m_inputs;
    std::unique_ptr<CardTextDraft> m_draft;
    QHBoxLayout* m_outer;
    QLabel* m_badge;
    QWidget* m_labels;
    QHBoxLayout* m_labelsLayout;
    QVBoxLayout* m_column;
    GrowingTextField* m_field;
    DrawingPreview* m_drawing = nullptr;
    QHBoxLayout* m_foot;
    QWidget* m_chips = nullptr;
    QLabel* m_page = nullptr;
    PictogramButton* m_link = nullptr;
    PictogramButton* m_documentsButton = nullptr;
    PictogramButton* m_delete = nullptr;
    QPointer<AlertDialog> m_confirm;
};
