#pragma once

#include "comments/CommentEditorModel.h"
#include "library/LibraryDocument.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
#include <QMessageBox>
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
#include "SketchCanvas.h"
class WorkspaceController;

// The editor of one comment card: the quote of its passage, the strip of its sources, the Type and
// Draw modes, the link menu, "Undo stroke", "Done" and "Delete Comment". A view over its
// CommentEditorModel (which it owns); the sources follow the workspace's cards. Whoever shows it
// closes it on the model's closeRequested(); when the editor goes, the model's close() runs.
class CommentEditor : public QWidget {
    Q_OBJECT

public:
    CommentEditor(std::unique_ptr<CommentEditorModel> model, QList<LibraryDocument> documents,
                  std::shared_ptr<WorkspaceController> workspace, QWidget* parent = nullptr);
    ~CommentEditor() override;

    CommentEditorModel& model() { return *m_model; }

    // Parts, for tests and screens.
    QLabel* quoteBand() const { return m_quote; }
    QScrollArea* sourceStrip() const { return m_sourceStrip; }
    QList<QToolButton*> sourceButtons() const;
    QList<QToolButton*> removeButtons() const;
    QPushButton* typeButton() const { return m_typeButton; }
    QPushButton* drawButton() const { return m_drawButton; }
    QPlainTextEdit* textEdit() const { return m_text; }
    SketchCanvas* canvas() const { return m_canvas; }
    QWidget* undecodableNotice() const { return m_undecodable; }
    QPushButton* newDrawingButton() const { return m_newDrawing; }
    QToolButton* linkButton() const { return m_link; }
    QToolButton* undoButton() const { return m_undo; }
    QPushButton* doneButton() const { return m_done; }
    QPushButton* deleteButton() const { return m_delete; }
    // The dialogs while shown.
    QMessageBox* linkDialog() const { return m_linkDialog; }
    QMessageBox* deleteConfirmation() const { return m_deleteConfirmation; }
    QMessageBox* newDrawingConfirmation() const { return m_newDrawingConfirmation; }
    QToolButton* canvasToolButton(int tool) const;

private:
    void buildLinkMenu();
    void refreshSources();
    void refreshMode();
    void showCanvas();
    void askLink(const LibraryDocument& document);
    void askDelete();
    void askNewDrawing();

    std::unique_ptr<CommentEditorModel> m_model;
    QList<LibraryDocument> m_documents;
    std::shared_ptr<WorkspaceController> m_workspace;

    QLabel* m_quote;
    QScrollArea* m_sourceStrip;
    QWidget* m_sourceRow;
    QHBoxLayout* m_sourceLayout;
    QPushButton* m_typeButton;
    QPushButton* m_drawButton;
    QStackedWidget* m_input;
    QPlainTextEdit* m_text;
    QWidget* m_drawPage;
    QWidget* m_canvasHolder;
    QWidget* m_canvasTools;
    QButtonGroup* m_toolGroup;
    QPointer<SketchCanvas> m_canvas;
    QWidget* m_undecodable;
    QPushButton* m_newDrawing;
    QToolButton* m_link;
    QToolButton* m_undo;
    QPushButton* m_done;
    QPushButton* m_delete;
    QPointer<QMessageBox> m_linkDialog;
    QPointer<QMessageBox> m_deleteConfirmation;
    QPointer<QMessageBox> m_newDrawingConfirmation;
};
