#pragma once

#include "comments/CommentEditTarget.h"

#include <QDialog>
#include <QList>
#include <memory>

class CommentEditor;
class ReaderComments;
struct LibraryDocument;

// The window-modal sheet that shows the comment editor for one target, its actions going to the
// pane's ReaderComments. Closing it in any way clears the pane's editingComment; the editor's last
// text is handed on as it goes.
class CommentSheet : public QDialog {
    Q_OBJECT

public:
    CommentSheet(const CommentEditTarget& target, ReaderComments& comments,
                 const QList<LibraryDocument>& documents, QWidget* parent);

    CommentEditor* editor() const { return m_editor; }
    QUuid commentId() const { return m_target.id; }

    void done(int result) override;

private:
    CommentEditTarget m_target;
    ReaderComments& m_comments;
    CommentEditor* m_editor;
};
