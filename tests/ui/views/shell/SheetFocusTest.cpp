// The keyboard after a sheet, panel or dialog of the signed-in window closes: the focus is back where
// it was before it opened and the window's shortcuts act at once, without a click. Keys are sent as the
// keyboard sends them, to the window that has the keyboard, so that a closed dialog still holding it
// (or no window holding it) shows as keys that go nowhere.

#include "DemoWindowFixture.h"
#include "account/DeleteAccountView.h"
#include "assistant/AskCaseView.h"
#include "brief/BriefModal.h"
#include "brief/BriefPanel.h"
#include "comments/CommentEditor.h"
#include "comments/CommentSheet.h"
#include "comments/ReaderComments.h"
#include "documents/DocumentsColumn.h"
#include "links/LinkLabelSheet.h"
#include "links/LinkTargetSheet.h"
#include "notes/CapsuleButton.h"
#include "notes/GrowingTextField.h"
#include "notes/NoteCard.h"
#include "notes/NotesCanvasView.h"
#include "pdf/FindBar.h"
#include "pdf/PDFKitView.h"
#include "pdf/ReaderPDFView.h"
#include "reader/BookmarkPrompt.h"
#include "reader/ReaderDetail.h"
#include "shell/CasePickerSheet.h"
#include "shell/ModeScreens.h"
#include "widgets/FlatButton.h"
#include "workspace/WorkspaceController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <QWindow>
#include <functional>

namespace {

class SheetFocus : public DemoWindowFixture {
protected:
    // The demo matter's first document open in an active window, the focus on its page.
    ReaderDetail& openDocument() {
        signInAsDemo();
        const QUuid projectId = openDemoMatter();
        EXPECT_FALSE(projectId.isNull());
        ReaderShell& shell = *harness->shell;
        ModeScreens::install(shell);
        shell.setDocumentsColumn(new DocumentsColumn(harness->state.get()));
        harness->window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(harness->window.get()));
        harness->state->setSelectedDocument(harness->model->project(projectId)->documents.first().id);
        auto* pane = qobject_cast<ReaderDetail*>(shell.readingPane()->pane());
        EXPECT_TRUE(pane);
        EXPECT_TRUE(waitUntil([&] { return pane->pdfKitView()->pdfView()->pageCount() > 0; }));
        return *pane;
    }

    QWidget* page(ReaderDetail& pane) const { return pane.pdfKitView()->pdfView(); }
    static QWidget* focus() { return QApplication::focusWidget(); }

    // A key as the keyboard sends it: to the window that has the keyboard, after what the event loop
    // had waiting (a real key arrives behind it). False when no window has the keyboard.
    static bool press(QKeyCombination key) {
        QCoreApplication::processEvents();
        QWindow* window = QGuiApplication::focusWindow();
        if (!window || !window->isVisible())
            return false;
        QTest::keyClick(window, key.key(), key.keyboardModifiers());
        return true;
    }

    // Text typed on the keyboard, to the window that has it.
    static void typeText(const QString& text) {
        QCoreApplication::processEvents();
        for (const QChar c : text)
            if (QWindow* window = QGuiApplication::focusWindow())
                QTest::keyClick(window, c.toLatin1());
    }

    // The window has the keyboard again, with the focus on `expected`; Ctrl+F, a shortcut of the
    // window, opens the find bar at once; its Escape leaves the focus on the page.
    void expectKeyboardBack(ReaderDetail& pane, QWidget* expected) {
        QCoreApplication::processEvents();
        EXPECT_EQ(QGuiApplication::focusWindow(), harness->window->windowHandle())
            << "the window has the keyboard";
        EXPECT_EQ(focus(), expected) << "the focus is back: "
                                     << (focus() ? focus()->metaObject()->className() : "none");
        FindBar* find = pane.pdfKitView()->findBar();
        EXPECT_TRUE(press(Qt::CTRL | Qt::Key_F));
        EXPECT_TRUE(find->isVisible()) << "Ctrl+F acted at once";
        find->dismiss();
        page(pane)->setFocus(Qt::OtherFocusReason);
    }

    // Waits until the dialog has the keyboard, as one the user is about to close does.
    static bool active(QWidget* dialog) {
        return dialog && waitUntil([&] {
                   return dialog->isVisible() && QGuiApplication::focusWindow() == dialog->windowHandle();
               });
    }

    static QAbstractButton* button(QWidget* in, const QString& text) {
        for (QAbstractButton* candidate : in->findChildren<QAbstractButton*>())
            if (candidate->text().remove(u'&') == text && candidate->isVisible())
                return candidate;
        return nullptr;
    }

    // "Link here" pressed while a link waits and nothing is selected.
    static QWidget* selectFirstAlert(ReaderDetail& pane) {
        pane.model().bindings().setPendingLinkAnchor(
            WorkspaceAnchor{.documentId = pane.model().document().id,
                            .pageIndex = 0,
                            .quads = {WorkspaceAnchor::quad(QRectF(72, 676, 300, 12))},
                            .quoteExact = QStringLiteral("the notice")});
        pane.model().links().linkHere(std::nullopt);
        return pane.needsSelectionAlert();
    }

    static SelectionInfo someText() {
        return SelectionInfo{.quadsByPage = {{0, {Quad{72, 676, 300, 12}}}},
                             .quote = QStringLiteral("the notice"),
                             .anchorRectInView = {}};
    }
};

// Each dialog of the reading pane and of the window, closed by each of its ways.
TEST_F(SheetFocus, EveryDialogClosedAnyWayGivesTheKeyboardBackToThePage) {
    ReaderDetail& pane = openDocument();
    ReaderShellState& state = *harness->state;
    // A comment to edit.
    pane.model().handleMenuAction(ReaderMenuAction::Comment, someText());
    WorkspaceController& workspace = pane.comments().workspace();
    ASSERT_TRUE(waitUntil([&] {
        for (const WorkspaceObject& card : workspace.cards())
            if (card.kind == WorkspaceObjectKind::comment)
                return true;
        return false;
    }));
    QUuid commentId;
    for (const WorkspaceObject& card : workspace.cards())
        if (card.kind == WorkspaceObjectKind::comment)
            commentId = card.id;

    const struct {
        const char* name;
        std::function<QWidget*()> open;
        QString closeButton; // empty: Escape
    } cases[] = {
        {"assistant, Done",
         [&] {
             press(Qt::CTRL | Qt::SHIFT | Qt::Key_I);
             return (QWidget*)pane.askSheet();
         },
         QStringLiteral("Done")},
        {"assistant, Escape",
         [&] {
             press(Qt::CTRL | Qt::SHIFT | Qt::Key_I);
             return (QWidget*)pane.askSheet();
         },
         {}},
        {"link sheet, Cancel",
         [&] {
             pane.model().handleMenuAction(ReaderMenuAction::Link, someText());
             return (QWidget*)pane.linkTargetSheet();
         },
         QStringLiteral("Cancel")},
        {"link sheet, Escape",
         [&] {
             pane.model().handleMenuAction(ReaderMenuAction::Link, someText());
             return (QWidget*)pane.linkTargetSheet();
         },
         {}},
        {"label sheet, Cancel",
         [&] {
             pane.comments().setLabelTarget(
                 LinkLabelTarget{.id = commentId, .anchorIndex = 0, .existing = {}});
             return (QWidget*)pane.linkLabelSheet();
         },
         QStringLiteral("Skip")},
        {"label sheet, Escape",
         [&] {
             pane.comments().setLabelTarget(
                 LinkLabelTarget{.id = commentId, .anchorIndex = 0, .existing = {}});
             return (QWidget*)pane.linkLabelSheet();
         },
         {}},
        {"bookmark prompt, Cancel",
         [&] {
             pane.action(ReaderToolbarItem::Id::Bookmark)->trigger();
             return (QWidget*)pane.bookmarkPrompt();
         },
         QStringLiteral("Cancel")},
        {"bookmark prompt, Add",
         [&] {
             pane.action(ReaderToolbarItem::Id::Bookmark)->trigger();
             return (QWidget*)pane.bookmarkPrompt();
         },
         QStringLiteral("Add")},
        {"bookmark prompt, Escape",
         [&] {
             pane.action(ReaderToolbarItem::Id::Bookmark)->trigger();
             return (QWidget*)pane.bookmarkPrompt();
         },
         {}},
        {"comment editor, Done",
         [&] {
             pane.editComment(commentId);
             return (QWidget*)pane.commentSheet();
         },
         QStringLiteral("Done")},
        {"comment editor, Escape",
         [&] {
             pane.editComment(commentId);
             return (QWidget*)pane.commentSheet();
         },
         {}},
        {"select-first alert, OK", [&] { return selectFirstAlert(pane); }, QStringLiteral("OK")},
        {"select-first alert, Escape", [&] { return selectFirstAlert(pane); }, {}},
        {"delete account, Cancel",
         [&] {
             state.alerts()->setShowDeleteAccount(true);
             return (QWidget*)harness->shell->deleteAccountSheet();
         },
         QStringLiteral("Cancel")},
        {"delete account, Escape",
         [&] {
             state.alerts()->setShowDeleteAccount(true);
             return (QWidget*)harness->shell->deleteAccountSheet();
         },
         {}},
        {"case picker, Cancel",
         [&] {
             state.casePicker()->setShowCasePicker(true);
             return (QWidget*)harness->shell->casePicker();
         },
         QStringLiteral("Cancel")},
        {"case picker, Escape",
         [&] {
             state.casePicker()->setShowCasePicker(true);
             return (QWidget*)harness->shell->casePicker();
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page(pane)->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(focus(), page(pane));
        QPointer<QWidget> sheet = c.open();
        ASSERT_TRUE(active(sheet)) << "the dialog opened and took the keyboard";
        if (c.closeButton.isEmpty()) {
            EXPECT_TRUE(press(QKeyCombination(Qt::Key_Escape)));
        } else {
            QAbstractButton* close = button(sheet, c.closeButton);
            ASSERT_TRUE(close);
            QTest::mouseClick(close, Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }));
        expectKeyboardBack(pane, page(pane));
        pane.model().bindings().setPendingLinkAnchor(std::nullopt);
    }
}

// The link sheet closes at the first Escape or Cancel: no second sheet takes its place.
TEST_F(SheetFocus, TheLinkSheetClosesAtOnce) {
    ReaderDetail& pane = openDocument();
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        pane.model().handleMenuAction(ReaderMenuAction::Link, someText());
        ASSERT_TRUE(active(pane.linkTargetSheet()));
        if (escape)
            press(QKeyCombination(Qt::Key_Escape));
        else
            QTest::mouseClick(button(pane.linkTargetSheet(), QStringLiteral("Cancel")), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_FALSE(pane.linkTargetSheet() && pane.linkTargetSheet()->isVisible())
            << "a second sheet opened";
        EXPECT_FALSE(pane.model().showLinkTarget());
        EXPECT_TRUE(press(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
        EXPECT_EQ(harness->shell->mode(), ReaderShell::Mode::Research) << "Ctrl+Shift+R after the sheet";
        harness->state->setResearchMode(false);
        page(pane)->setFocus(Qt::OtherFocusReason);
    }
}

// The brief and the notes panel show inside the window: closed with the focus in them, they hand it
// back to the page, and their own shortcuts open them again.
TEST_F(SheetFocus, PanelsClosedWithTheFocusInThemGiveItBack) {
    ReaderDetail& pane = openDocument();
    BriefPanel* brief = harness->shell->briefPanel();
    ReaderBindings& bindings = *harness->state->bindings();
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "brief, Escape" : "brief, Done");
        page(pane)->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(press(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
        ASSERT_TRUE(waitUntil([&] { return brief->modal() && focus() == brief->modal()->editor(); }));
        if (escape)
            press(QKeyCombination(Qt::Key_Escape));
        else
            QTest::mouseClick(brief->modal()->doneButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !bindings.showBrief() && brief->isHidden(); }));
        expectKeyboardBack(pane, page(pane));
        EXPECT_TRUE(press(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
        EXPECT_TRUE(bindings.showBrief()) << "Ctrl+Shift+B opens the brief again";
        ASSERT_TRUE(waitUntil([&] { return brief->modal() && focus() == brief->modal()->editor(); }));
        QTest::mouseClick(brief->modal()->doneButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return brief->isHidden(); }));
    }

    // The notes panel: a new note takes what is typed; the shortcut closes the panel with the caret
    // in the note, and the page has the keys again.
    page(pane)->setFocus(Qt::OtherFocusReason);
    if (!bindings.showNotes())
        ASSERT_TRUE(press(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    ASSERT_TRUE(waitUntil([&] {
        return pane.findChild<NotesCanvasView*>() && pane.findChild<NotesCanvasView*>()->isVisible();
    }));
    NotesCanvasView* notes = pane.findChild<NotesCanvasView*>();
    QTest::mouseClick(notes->addNoteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return qobject_cast<GrowingTextField*>(focus()) && notes->isAncestorOf(focus());
    })) << "the new note has the caret";
    const QString typed = QStringLiteral("Ask for the charge sheet");
    typeText(typed);
    auto* field = qobject_cast<GrowingTextField*>(focus());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->toPlainText(), typed) << "what was typed went into the note";
    ASSERT_TRUE(press(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    EXPECT_FALSE(bindings.showNotes());
    expectKeyboardBack(pane, page(pane));
}

// With the notes panel beside the page, the link sheet stands over the reading pane that opened it,
// not over the documents column, and leaves part of the page in sight.
TEST_F(SheetFocus, TheLinkSheetStandsOverTheReadingPane) {
    ReaderDetail& pane = openDocument();
    harness->state->bindings()->setShowNotes(true);
    ASSERT_TRUE(waitUntil([&] {
        auto* notes = pane.findChild<NotesCanvasView*>();
        return notes && notes->isVisible();
    }));
    pane.model().handleMenuAction(ReaderMenuAction::Link, someText());
    LinkTargetSheet* sheet = pane.linkTargetSheet();
    ASSERT_TRUE(active(sheet));

    const QRect shown = sheet->frameGeometry();
    const QRect paneArea(pane.mapToGlobal(QPoint(0, 0)), pane.size());
    QWidget* documents = harness->shell->documentsColumn();
    const QRect documentsArea(documents->mapToGlobal(QPoint(0, 0)), documents->size());
    EXPECT_FALSE(shown.intersects(documentsArea)) << "over the documents column";
    EXPECT_TRUE(paneArea.contains(shown)) << "within the reading pane";
    QWidget* viewport = static_cast<ReaderPDFView*>(page(pane))->viewport();
    const QRect pageArea(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    EXPECT_FALSE(shown.contains(pageArea)) << "the page is hidden whole";

    // The window with the sheet where it stands, for a person to look at.
    auto* view = static_cast<ReaderPDFView*>(page(pane));
    ASSERT_TRUE(waitUntil([&] { return view->isRendered(0); })) << "the page shows while the sheet is up";
    QImage image = harness->window->grab().toImage();
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(0, 0, 0, 40));
    painter.drawPixmap(harness->window->mapFromGlobal(sheet->mapToGlobal(QPoint(0, 0))), sheet->grab());
    painter.end();
    image.save(screenshotPath(QStringLiteral("link-sheet-beside-notes.png")));
}

} // namespace
