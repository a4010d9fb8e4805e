/*
 * A window-modal dialog holding a CommentEditor for one comment target. It builds the model, lets
 * ReaderComments connect to it and gives it to the editor, which owns it. The model's
 * closeRequested accepts the dialog. done() closes the model and clears ReaderComments' editing
 * comment when it still names this target.
 */
#include "CommentSheet.h"

#include "CommentEditor.h"
#include "comments/ReaderComments.h"
#include "library/LibraryDocument.h"

#include <QVBoxLayout>

CommentSheet::CommentSheet(const CommentEditTarget& target, ReaderComments& comments,
                           const QList<LibraryDocument>& documents, QWidget* parent)
    : QDialog(parent), m_target(target), m_comments(comments) {
    setWindowTitle(tr("Comment"));
    setWindowModality(Qt::WindowModal);
    resize(460, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto model = std::make_unique<CommentEditorModel>(target, comments.clock());
    // Connected before the move; moving the unique_ptr keeps the same object, so the connections
    // hold.
    comments.connectEditor(*model);
    m_editor = new CommentEditor(std::move(model), documents, comments.workspaceShared(), this);
    layout->addWidget(m_editor);
    // Accepting runs done() below, which closes the model.
    connect(&m_editor->model(), &CommentEditorModel::closeRequested, this, &QDialog::accept);
}

void CommentSheet::done(int result) {
    // Closed before the dialog finishes, so the model is shut when the sheet reports its result.
    m_editor->model().close();
    QDialog::done(result);
    // The pane drops the sheet when its target goes, unless a callback already cleared it.
    if (m_comments.editingComment() && m_comments.editingComment()->id == m_target.id)
        m_comments.setEditingComment(std::nullopt);
}
