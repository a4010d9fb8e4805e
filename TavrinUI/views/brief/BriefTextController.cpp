/*
 * Runs the toolbar commands on the weakly held view, each inside the view's runCommand. When the
 * text itself changed, it then sends the RTF through emitRTF.
 */
#include "BriefTextController.h"

#include "BriefEditorView.h"
#include "brief/BriefTextEditing.h"
#include "design/DesignFont.h"

void BriefTextController::toggleBold() {
    BriefEditorView* view = m_textView;
    if (!view)
        return;
    QTextCursor cursor = view->textCursor();
    // No selection: only the typing format flips, the text is unchanged, so no RTF is sent.
    if (!cursor.hasSelection()) {
        view->runCommand(
            [&] { view->setCurrentCharFormat(BriefTextEditing::toggledBold(view->currentCharFormat())); });
        return;
    }
    view->runCommand([&] { BriefTextEditing::toggleBold(cursor); });
    view->emitRTF();
}

void BriefTextController::numberParagraph() {
    BriefEditorView* view = m_textView;
    if (!view)
        return;
    QTextCursor cursor = view->textCursor();
    bool changed = false;
    view->runCommand([&] { changed = BriefTextEditing::numberParagraph(cursor, view->currentCharFormat()); });
    // Nothing was numbered: the caret stays where it was and no RTF is sent.
    if (!changed)
        return;
    // The caret goes where the numbering left the cursor.
    view->setTextCursor(cursor);
    view->emitRTF();
}

void BriefTextController::setFontSize(double points) {
    BriefEditorView* view = m_textView;
    if (!view)
        return;
    const QFont font = designFont(points);
    // The typing format is taken from the caret's format before setFont restyles the whole
    // document.
    view->runCommand([&] {
        const QTextCharFormat typing = BriefTextEditing::inFont(view->currentCharFormat(), font);
        BriefTextEditing::setFont(*view->document(), font);
        // With a selection, setting the typing format would restyle the selection.
        if (!view->textCursor().hasSelection())
            view->setCurrentCharFormat(typing);
    });
    view->emitRTF();
}
