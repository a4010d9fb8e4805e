/*
 * Builds the editor of one comment around a CommentEditorModel and keeps the widgets in step with
 * it. Buttons and the text box forward to model slots. The model's changed signal runs
 * refreshMode, which switches between the text page and the drawing page and creates or deletes
 * the SketchCanvas. The workspace's cardsChanged rebuilds the strip of source chips from the
 * card's anchors. Link, delete and new-drawing choices each go through a message box that calls
 * the model only on confirmation. Destroying the editor closes the model.
 */
#include "CommentEditor.h"

#include "SketchCanvas.h"
#include "comments/CommentTexts.h"
#include "text/MnemonicText.h"
#include "workspace/WorkspaceController.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Object names tell the two kinds of chip button apart for sourceButtons() and removeButtons().
constexpr auto sourceOpenName = "commentSourceOpen";
constexpr auto sourceRemoveName = "commentSourceRemove";

// A card's sources are its anchors after the first, so source i in the list is anchor i + 1 of the
// card. With no card of that id the list is empty and the strip is hidden.
QList<WorkspaceAnchor> sourcesOf(const WorkspaceController& workspace, QUuid commentId) {
    for (const WorkspaceObject& card : workspace.cards())
        if (card.id == commentId)
            return card.anchors.mid(1);
    return {};
}

// A frame filled with the palette's alternate base colour, used for the quote band.
QFrame* band(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::AlternateBase);
    return frame;
}

} // namespace

CommentEditor::CommentEditor(std::unique_ptr<CommentEditorModel> model, QList<LibraryDocument> documents,
                             std::shared_ptr<WorkspaceController> workspace, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)), m_documents(std::move(documents)),
      m_workspace(std::move(workspace)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Top bar: the link menu, the title, "Undo stroke" in draw mode, "Done".
    auto* top = new QHBoxLayout;
    top->setContentsMargins(12, 8, 12, 8);
    m_link = new QToolButton(this);
    m_link->setText(tr("Link"));
    m_link->setIcon(QIcon::fromTheme(QStringLiteral("insert-link")));
    m_link->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A click opens the document menu at once instead of needing the arrow.
    m_link->setPopupMode(QToolButton::InstantPopup);
    // Runs after m_link exists and m_documents has been filled, since the menu is set on m_link
    // and built from the documents.
    buildLinkMenu();
    auto* title = new QLabel(tr("Comment"), this);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    m_undo = new QToolButton(this);
    m_undo->setText(QStringLiteral("↶"));
    m_undo->setToolTip(tr("Undo stroke"));
    m_undo->setAccessibleName(tr("Undo stroke"));
    m_done = new QPushButton(tr("Done"), this);
    // In a dialog Enter presses Done; the other buttons turn off auto-default so focusing them
    // does not take that over.
    m_done->setDefault(true);
    top->addWidget(m_link);
    top->addWidget(title, 1);
    top->addWidget(m_undo);
    top->addWidget(m_done);
    layout->addLayout(top);

    // The quote band.
    m_quote = new QLabel(this);
    m_quote->setWordWrap(true);
    m_quote->setTextFormat(Qt::PlainText);
    QFont italic = m_quote->font();
    italic.setItalic(true);
    m_quote->setFont(italic);
    auto* quoteFrame = band(this);
    auto* quoteLayout = new QHBoxLayout(quoteFrame);
    quoteLayout->setContentsMargins(12, 12, 12, 12);
    quoteLayout->setSpacing(8);
    auto* quoteMark = new QLabel(QStringLiteral("❝"), quoteFrame);
    quoteMark->setTextFormat(Qt::PlainText);
    quoteMark->setForegroundRole(QPalette::PlaceholderText);
    quoteLayout->addWidget(quoteMark, 0, Qt::AlignTop);
    quoteLayout->addWidget(m_quote, 1);
    m_quote->setText(m_model->target().quote);
    // The band shows only when the comment's passage has a quote.
    quoteFrame->setVisible(!m_model->target().quote.isEmpty());
    layout->addWidget(quoteFrame);

    // The source strip.
    m_sourceStrip = new QScrollArea(this);
    m_sourceStrip->setWidgetResizable(true);
    m_sourceStrip->setFrameShape(QFrame::NoFrame);
    // No scroll bars: refreshSources fixes the strip's height to the tallest chip.
    m_sourceStrip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sourceStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sourceStrip->setBackgroundRole(QPalette::AlternateBase);
    m_sourceRow = new QWidget;
    m_sourceLayout = new QHBoxLayout(m_sourceRow);
    m_sourceLayout->setContentsMargins(12, 8, 12, 8);
    m_sourceLayout->setSpacing(8);
    // The scroll area takes ownership of the unparented row widget.
    m_sourceStrip->setWidget(m_sourceRow);
    layout->addWidget(m_sourceStrip);

    // The mode picker.
    auto* picker = new QHBoxLayout;
    picker->setContentsMargins(12, 12, 12, 12);
    picker->setSpacing(0);
    m_typeButton = new QPushButton(tr("Type"), this);
    m_drawButton = new QPushButton(tr("Draw"), this);
    auto* modes = new QButtonGroup(this);
    // The model decides which segment is checked: refreshMode sets both buttons from its mode
    // after each change.
    for (QPushButton* button : {m_typeButton, m_drawButton}) {
        button->setCheckable(true);
        button->setAutoDefault(false);
        modes->addButton(button);
        picker->addWidget(button, 1);
    }
    layout->addLayout(picker);

    // The input area.
    m_input = new QStackedWidget(this);
    m_text = new QPlainTextEdit(this);
    m_text->setPlaceholderText(tr("Write a comment…"));
    // Filled before the textChanged connection below is made, so the initial text is not sent back
    // to the model.
    m_text->setPlainText(m_model->text());
    m_text->moveCursor(QTextCursor::End); // typing goes on from the end of the comment
    auto* typePage = new QWidget(this);
    auto* typeLayout = new QVBoxLayout(typePage);
    typeLayout->setContentsMargins(8, 8, 8, 8);
    typeLayout->addWidget(m_text);
    m_input->addWidget(typePage);

    m_drawPage = new QWidget(this);
    auto* drawLayout = new QVBoxLayout(m_drawPage);
    drawLayout->setContentsMargins(8, 0, 8, 8);
    m_canvasTools = new QWidget(m_drawPage);
    auto* tools = new QHBoxLayout(m_canvasTools);
    tools->setContentsMargins(0, 0, 0, 6);
    m_toolGroup = new QButtonGroup(this);
    // Each button's id is the tool's value, so idClicked and checkedId() convert straight back to
    // SketchCanvas::Tool. Pen starts checked, so the first canvas gets a tool.
    const std::pair<SketchCanvas::Tool, QString> toolNames[] = {
        {SketchCanvas::Tool::Pen, tr("Pen")},
        {SketchCanvas::Tool::Highlighter, tr("Highlighter")},
        {SketchCanvas::Tool::Eraser, tr("Eraser")},
    };
    for (const auto& [tool, name] : toolNames) {
        auto* button = new QToolButton(m_canvasTools);
        button->setText(name);
        button->setCheckable(true);
        button->setChecked(tool == SketchCanvas::Tool::Pen);
        m_toolGroup->addButton(button, int(tool));
        tools->addWidget(button);
    }
    auto* redo = new QToolButton(m_canvasTools);
    redo->setText(QStringLiteral("↷"));
    redo->setToolTip(tr("Redo stroke"));
    redo->setAccessibleName(tr("Redo stroke"));
    tools->addStretch(1);
    tools->addWidget(redo);
    drawLayout->addWidget(m_canvasTools);
    m_canvasHolder = new QWidget(m_drawPage);
    // Paper in both looks: the drawing's colours are stored as drawn, and dark ink must stay readable.
    m_canvasHolder->setAutoFillBackground(true);
    QPalette paper = m_canvasHolder->palette();
    paper.setColor(QPalette::Window, QColor(0xF7, 0xF7, 0xF5));
    m_canvasHolder->setPalette(paper);
    auto* holderLayout = new QVBoxLayout(m_canvasHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    drawLayout->addWidget(m_canvasHolder, 1);

    // Shown in place of the canvas and its tools when the model says the stored drawing cannot be
    // decoded.
    m_undecodable = new QWidget(m_drawPage);
    auto* notice = new QVBoxLayout(m_undecodable);
    notice->addStretch(1);
    auto* noticeText =
        new QLabel(tr("This drawing cannot be displayed here. It is kept as it is."), m_undecodable);
    noticeText->setTextFormat(Qt::PlainText);
    noticeText->setAlignment(Qt::AlignCenter);
    noticeText->setWordWrap(true);
    m_newDrawing = new QPushButton(tr("Start New Drawing…"), m_undecodable);
    m_newDrawing->setAutoDefault(false);
    notice->addWidget(noticeText);
    notice->addWidget(m_newDrawing, 0, Qt::AlignCenter);
    notice->addStretch(1);
    drawLayout->addWidget(m_undecodable, 1);
    m_input->addWidget(m_drawPage);
    layout->addWidget(m_input, 1);

    // The bottom bar.
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 8, 12, 12);
    m_delete = new QPushButton(tr("Delete Comment"), this);
    m_delete->setIcon(QIcon::fromTheme(QStringLiteral("edit-delete")));
    m_delete->setAutoDefault(false);
    QPalette red = m_delete->palette();
    // The delete button's text is red.
    red.setColor(QPalette::ButtonText, QColor(0xFF, 0x3B, 0x30));
    m_delete->setPalette(red);
    bottom->addWidget(m_delete);
    bottom->addStretch(1);
    layout->addLayout(bottom);

    connect(m_typeButton, &QPushButton::clicked, this,
            [this] { m_model->setMode(CommentEditorModel::Mode::Type); });
    connect(m_drawButton, &QPushButton::clicked, this,
            [this] { m_model->setMode(CommentEditorModel::Mode::Draw); });
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] { m_model->setText(m_text->toPlainText()); });
    // Undo goes through the model's undo signal, which the canvas is given. Redo calls the canvas
    // directly and is skipped when there is none, as in Type mode.
    connect(m_undo, &QToolButton::clicked, m_model.get(), &CommentEditorModel::raiseUndo);
    connect(redo, &QToolButton::clicked, this, [this] {
        if (m_canvas)
            m_canvas->redo();
    });
    connect(m_toolGroup, &QButtonGroup::idClicked, this, [this](int id) {
        if (m_canvas)
            m_canvas->setTool(SketchCanvas::Tool(id));
    });
    connect(m_done, &QPushButton::clicked, m_model.get(), &CommentEditorModel::done);
    connect(m_delete, &QPushButton::clicked, this, &CommentEditor::askDelete);
    connect(m_newDrawing, &QPushButton::clicked, this, &CommentEditor::askNewDrawing);
    // Every model change reruns refreshMode, which also handles the undecodable state and the
    // canvas.
    connect(m_model.get(), &CommentEditorModel::changed, this, &CommentEditor::refreshMode);
    // Other edits to the workspace's cards can add or remove this comment's sources.
    connect(m_workspace.get(), &WorkspaceController::cardsChanged, this, &CommentEditor::refreshSources);

    // Fills the widgets once from the current state; after this only the signals above update
    // them.
    refreshSources();
    refreshMode();
}

CommentEditor::~CommentEditor() {
    // Closes the model whenever the editor is destroyed, whether through Done, delete or its
    // parent going.
    m_model->close();
}

void CommentEditor::buildLinkMenu() {
    auto* menu = new QMenu(m_link);
    // With no documents the menu holds one disabled item, so the button still opens something.
    if (m_documents.isEmpty()) {
        menu->addAction(tr("No other documents"))->setEnabled(false);
    } else {
        menu->addSection(tr("Link to document"));
        for (const LibraryDocument& document : m_documents) {
            // Titles are escaped so an "&" is shown and not taken as a shortcut mark. Each action
            // captures its document by value.
            QAction* action = menu->addAction(QIcon::fromTheme(QStringLiteral("text-x-generic")),
                                              MnemonicText::escaped(document.title));
            connect(action, &QAction::triggered, this, [this, document] { askLink(document); });
        }
    }
    m_link->setMenu(menu);
}

QList<QToolButton*> CommentEditor::sourceButtons() const {
    QList<QToolButton*> buttons;
    for (QToolButton* button : m_sourceRow->findChildren<QToolButton*>())
        if (button->objectName() == QLatin1String(sourceOpenName))
            buttons.append(button);
    return buttons;
}

QList<QToolButton*> CommentEditor::removeButtons() const {
    QList<QToolButton*> buttons;
    for (QToolButton* button : m_sourceRow->findChildren<QToolButton*>())
        if (button->objectName() == QLatin1String(sourceRemoveName))
            buttons.append(button);
    return buttons;
}

QToolButton* CommentEditor::canvasToolButton(int tool) const {
    return qobject_cast<QToolButton*>(m_toolGroup->button(tool));
}

void CommentEditor::refreshSources() {
    // Removes every chip and the trailing stretch before rebuilding; the stretch item has no
    // widget, and deleting a null widget does nothing.
    while (QLayoutItem* item = m_sourceLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<WorkspaceAnchor> sources = sourcesOf(*m_workspace, m_model->target().id);
    int rowHeight = 0;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        // Copied so the open lambda below keeps the anchor after the list goes.
        const WorkspaceAnchor anchor = sources[i];
        auto* row = new QFrame(m_sourceRow);
        row->setObjectName(QStringLiteral("commentSourceRow"));
        // The selector names the row's object, so the tint and rounded corners apply to the row
        // and not to its buttons.
        row->setStyleSheet(
            QStringLiteral("#commentSourceRow { background: rgba(10, 132, 255, 36); border-radius: 12px; }"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(10, 3, 6, 3);
        rowLayout->setSpacing(5);
        auto* open = new QToolButton(row);
        open->setObjectName(QLatin1String(sourceOpenName));
        open->setAutoRaise(true);
        open->setText((CommentTexts::sourceHasQuote(anchor) ? QStringLiteral("❝ ") : QStringLiteral("▤ ")) +
                      CommentTexts::sourceLabel(anchor, m_documents) + QStringLiteral("  ↗"));
        auto* remove = new QToolButton(row);
        remove->setObjectName(QLatin1String(sourceRemoveName));
        remove->setAutoRaise(true);
        remove->setText(QStringLiteral("✕"));
        remove->setToolTip(tr("Remove link"));
        remove->setAccessibleName(tr("Remove link"));
        rowLayout->addWidget(open);
        rowLayout->addWidget(remove);
        m_sourceLayout->addWidget(row);
        // The strip's height follows the tallest chip. A 28-pixel chip plus the 8-pixel top and
        // bottom margins gives 44.
        rowHeight = std::max(rowHeight, row->sizeHint().height());
        connect(open, &QToolButton::clicked, m_model.get(), [this, anchor] { m_model->openSource(anchor); });
        // i counts from the first source, which is the card's second anchor, hence i + 1.
        connect(remove, &QToolButton::clicked, m_model.get(), [this, i] { m_model->removeSource(i + 1); });
    }
    m_sourceLayout->addStretch(1);
    m_sourceStrip->setVisible(!sources.isEmpty());
    const QMargins margins = m_sourceLayout->contentsMargins();
    m_sourceStrip->setFixedHeight(rowHeight + margins.top() + margins.bottom());
}

void CommentEditor::refreshMode() {
    const bool draw = m_model->mode() == CommentEditorModel::Mode::Draw;
    m_typeButton->setChecked(!draw);
    m_drawButton->setChecked(draw);
    for (QPushButton* button : {m_typeButton, m_drawButton}) {
        QFont font = button->font();
        font.setBold(button->isChecked()); // the chosen segment reads clearly in either look
        button->setFont(font);
    }
    // Page 0 is the text page and page 1 the drawing page, in the order they were added.
    m_input->setCurrentIndex(draw ? 1 : 0);
    const bool undecodable = draw && m_model->drawingUndecodable();
    m_undecodable->setVisible(undecodable);
    m_canvasHolder->setVisible(draw && !undecodable);
    m_canvasTools->setVisible(draw && !undecodable);
    m_undo->setVisible(draw);
    // Undo stays visible in Draw mode but cannot be pressed while the drawing is undecodable.
    m_undo->setEnabled(!undecodable);
    if (draw && !undecodable) {
        showCanvas();
        // Given again on every refresh, since showCanvas keeps an existing canvas and returns
        // early.
        m_canvas->setUndoSignal(m_model->undoSignal());
    } else if (m_canvas) {
        // Leaving draw mode removes the canvas; coming back builds a new one from the last drawing.
        delete m_canvas;
    }
}

void CommentEditor::showCanvas() {
    // Keeps the current canvas and its strokes; refreshMode calls this on every model change.
    if (m_canvas)
        return;
    m_canvas = new SketchCanvas(m_model->canvasDrawing(), m_model->undoSignal(), m_canvasHolder);
    // Uses the checked tool, so a tool chosen before leaving Draw mode is kept by the new canvas.
    m_canvas->setTool(SketchCanvas::Tool(m_toolGroup->checkedId()));
    m_canvasHolder->layout()->addWidget(m_canvas);
    // Each saved drawing goes to the model.
    connect(m_canvas, &SketchCanvas::drawingSaved, m_model.get(), &CommentEditorModel::inkSaved);
}

void CommentEditor::askLink(const LibraryDocument& document) {
    // The dialog is deleted when it closes, and the QPointer member then reads null. open() shows
    // it window-modal and returns at once.
    auto* dialog = new QMessageBox(this);
    dialog->setTextFormat(Qt::PlainText);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Link “") + document.title + QStringLiteral("”"));
    dialog->setText(QStringLiteral("Link “") + document.title + QStringLiteral("”"));
    dialog->setInformativeText(
        tr("Link this comment to the entire document, or open it and select a specific passage?"));
    QPushButton* whole = dialog->addButton(tr("Whole document"), QMessageBox::AcceptRole);
    QPushButton* choose = dialog->addButton(tr("Choose text…"), QMessageBox::ActionRole);
    dialog->addButton(QMessageBox::Cancel);
    const QUuid id = document.id;
    // Cancel has no connection: closing the dialog that way changes nothing.
    connect(whole, &QPushButton::clicked, m_model.get(), [this, id] { m_model->linkDocument(id); });
    connect(choose, &QPushButton::clicked, m_model.get(), [this, id] { m_model->chooseText(id); });
    m_linkDialog = dialog;
    dialog->open();
}

void CommentEditor::askDelete() {
    auto* dialog = new QMessageBox(this);
    dialog->setTextFormat(Qt::PlainText);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setIcon(QMessageBox::Warning);
    dialog->setText(tr("Delete this comment?"));
    QPushButton* confirm = dialog->addButton(tr("Delete Comment"), QMessageBox::DestructiveRole);
    dialog->addButton(QMessageBox::Cancel);
    // The comment is deleted only through the Delete Comment button; Cancel closes the dialog
    // alone.
    connect(confirm, &QPushButton::clicked, m_model.get(), &CommentEditorModel::deleteComment);
    m_deleteConfirmation = dialog;
    dialog->open();
}

void CommentEditor::askNewDrawing() {
    auto* dialog = new QMessageBox(this);
    dialog->setTextFormat(Qt::PlainText);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setText(tr("Start a new drawing?"));
    dialog->setInformativeText(
        tr("The comment's drawing cannot be displayed here. Your first stroke replaces it."));
    QPushButton* confirm = dialog->addButton(tr("Start New Drawing"), QMessageBox::DestructiveRole);
    dialog->addButton(QMessageBox::Cancel);
    // The model starts the new drawing only after this confirmation; the stored one is replaced by
    // the first stroke, as the dialog says.
    connect(confirm, &QPushButton::clicked, m_model.get(), &CommentEditorModel::startNewDrawing);
    m_newDrawingConfirmation = dialog;
    dialog->open();
}
