#include "BriefEditorView.h"

#include "BriefTextController.h"
#include "BriefTextLayout.h"
#include "ParagraphDirections.h"
#include "brief/BriefTextEditing.h"
#include "design/DesignFont.h"
#include "keyboard/UndoKeys.h"
#include "rtf/IncrementalRtfWriter.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"
#include "text/LocalUndoStack.h"
#include "text/ParagraphIdKeeper.h"
#include "text/PlainText.h"
#include "text/ShownText.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTimer>
#include <QToolTip>

BriefEditorView::BriefEditorView(std::optional<QByteArray> initialRTF, BriefTextController* controller,
                                 double fontSize, ScrollBinding scrollY, ChangeHandler onChange,
                                 QWidget* parent)
    : QTextEdit(parent), m_onChange(std::move(onChange)), m_scrollY(std::move(scrollY)) {
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    const QFont font = designFont(fontSize);
    setFont(font);
    // Set before the text is read, so that reading lays nothing out twice.
    auto* layout = new BriefTextLayout(document());
    layout->setPaintDevice(document()->documentLayout()->paintDevice());
    document()->setDocumentLayout(layout);
    document()->setDefaultFont(font);
    // Undo is the view's own: Qt's would take a text merged in from another computer as a step.
    document()->setUndoRedoEnabled(false);
    if (initialRTF && !readRTF(*initialRTF, *document())) {
        document()->clear();
        // RTF past the reader's bounds: what was typed into the empty view would be saved over it.
        if (initialRTF->startsWith("{\\rtf")) {
            setReadOnly(true);
            setPlaceholderText(unreadText());
        }
    }
    applyInsets();
    new ParagraphDirections(document());
    m_keeper = new ParagraphIdKeeper(document());
    m_rtf = new IncrementalRtfWriter(document(), kTypographicPointsPerDesignPoint, this);
    // Reading moved the caret past the text; the brief opens at its top.
    moveCursor(QTextCursor::Start);
    // Typing attributes: the system font at the size, in the palette's text colour.
    QTextCharFormat typing;
    typing.setFont(font);
    if (document()->isEmpty())
        setCurrentCharFormat(typing);
    m_history = new LocalUndoStack(document(), m_keeper);
    m_undoKeys = UndoKeys::of(this, m_history);
    // Every paragraph encoded now, so that the first keystroke encodes only its own (in a long brief
    // the whole text takes a fifth of a second).
    m_lastSent = m_rtf->write();

    if (controller)
        controller->setTextView(this);
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (m_commandDepth == 0)
            emitRTF();
    });
    connect(this, &QTextEdit::cursorPositionChanged, this,
            [this] { m_history->caretMovedTo(textCursor().position()); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] {
        if (m_scrollY.set)
            m_scrollY.set(verticalScrollBar()->sliderPosition());
    });
    const double restore = m_scrollY.get ? m_scrollY.get() : 0;
    QTimer::singleShot(0, this, [this, restore] {
        if (restore > 0) {
            // The layout goes down in steps; the offset must be within what it has laid out.
            if (auto* layout = qobject_cast<BriefTextLayout*>(document()->documentLayout()))
                layout->layOutTo(restore + viewport()->height());
            verticalScrollBar()->setValue(int(restore));
        }
        if (m_takesFocus)
            setFocus(Qt::OtherFocusReason);
    });
}

BriefEditorView::~BriefEditorView() = default;

void BriefEditorView::applyInsets() {
    QTextFrameFormat frame = document()->rootFrame()->frameFormat();
    frame.setTopMargin(kInsetTop);
    frame.setLeftMargin(kInsetLeft);
    frame.setBottomMargin(kInsetBottom);
    frame.setRightMargin(kInsetRight);
    document()->rootFrame()->setFrameFormat(frame);
}

void BriefEditorView::runCommand(const std::function<void()>& edits) {
    // A command is an undo step of its own: typing before it and after it are others.
    m_history->closeStep();
    ++m_commandDepth;
    edits();
    --m_commandDepth;
    m_history->closeStep();
}

void BriefEditorView::emitRTF() {
    // A read-only view shows none of the text it was given (a command still edits its document).
    if (isReadOnly())
        return;
    // One keystroke can report several document changes; the same text is sent once.
    m_keeper->settle();
    QByteArray rtf = m_rtf->write();
    if (rtf == m_lastSent)
        return;
    m_lastSent = rtf;
    if (m_onChange)
        m_onChange(rtf);
}

bool BriefEditorView::showText(const QByteArray& rtf) {
    QTextDocument incoming;
    incoming.setDefaultFont(document()->defaultFont());
    if (!readRTF(rtf, incoming))
        return false;
    std::vector<QTextBlock> arriving;
    arriving.reserve(size_t(incoming.blockCount()));
    for (QTextBlock block = incoming.begin(); block.isValid(); block = block.next())
        arriving.push_back(block);
    const ShownText::Version version{
        .count = int(arriving.size()),
        .idAt = [&](int i) { return ParagraphIds::of(arriving[size_t(i)]); },
        .contentAt = [&](int i) { return BlockContent::of(arriving[size_t(i)]); },
        .holds =
            [&](int i, const BlockContent& content) {
                return content.isHeldBy(arriving[size_t(i)]);
            }};
    const std::optional<QTextCursor> placed =
        ShownText::show(*document(), *m_keeper, *m_history, version, textCursor(),
                        [this](const std::function<void()>& edits) { runCommand(edits); });
    if (!placed)
        return true;
    m_lastSent = m_rtf->write();
    setTextCursor(*placed);
    return true;
}

void BriefEditorView::undo() {
    stepThroughHistory([this] { return m_history->undo(); });
}

void BriefEditorView::redo() {
    stepThroughHistory([this] { return m_history->redo(); });
}

void BriefEditorView::stepThroughHistory(const std::function<std::optional<int>()>& step) {
    std::optional<int> caret;
    runCommand([&] { caret = step(); });
    if (!caret)
        return;
    QTextCursor cursor(document());
    cursor.setPosition(*caret);
    setTextCursor(cursor);
    ensureCursorVisible();
    emitRTF();
}

QString BriefEditorView::unreadText() {
    return QStringLiteral("This brief is too long for Tavrin to show. It is kept as it is.");
}

QString BriefEditorView::pasteRefusedText() {
    return QStringLiteral("This is too long to paste: the brief would be longer than Tavrin can show. "
                          "Nothing was pasted.");
}

void BriefEditorView::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly() || !source || !source->hasText())
        return;
    const QTextDocumentFragment fragment = QTextDocumentFragment::fromPlainText(source->text());
    if (!takes(fragment.toRawText())) {
        const QRect caret = cursorRect();
        QToolTip::showText(viewport()->mapToGlobal(caret.bottomLeft()),
                           PlainText::toolTip(pasteRefusedText()), this, {}, 10000);
        Q_EMIT pasteRefused();
        return;
    }
    QTextCursor cursor = textCursor();
    cursor.insertFragment(fragment);
    setTextCursor(cursor);
    ensureCursorVisible();
}

bool BriefEditorView::takes(QStringView pasted) {
    const auto breaks = [](QStringView text) {
        return text.count(QChar::ParagraphSeparator) + text.count(QChar::LineSeparator);
    };
    const qsizetype lines = document()->blockCount() - 1 +
                            document()->toRawText().count(QChar::LineSeparator) -
                            breaks(textCursor().selectedText()) + breaks(pasted);
    if (lines > RtfReader::kMaxLines)
        return false;
    // A change of look where the paste begins and where it ends.
    constexpr qsizetype kLookChanges = 64;
    m_keeper->settle();
    qsizetype bytes = m_rtf->write().size() + kLookChanges;
    QByteArray paragraph;
    for (const QStringView line : pasted.split(QChar::ParagraphSeparator)) {
        paragraph.resize(0);
        RtfWriter::appendParagraph(ParagraphId::make(), ParagraphContent::plain(line.toString()),
                                   RtfWriter::kInitialStyle, paragraph);
        bytes += paragraph.size() + qsizetype(sizeof(RtfWriter::kParagraphBreak));
        if (bytes > RtfReader::kMaxInputBytes)
            return false;
    }
    return true;
}

QByteArray BriefEditorView::toRTF(const QTextDocument& document) {
    return RtfWriter(kTypographicPointsPerDesignPoint).write(document);
}

bool BriefEditorView::readRTF(const QByteArray& rtf, QTextDocument& document) {
    return RtfReader(kTypographicPointsPerDesignPoint).read(rtf, document);
}

void BriefEditorView::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        QTextCursor cursor = textCursor();
        bool handled = false;
        runCommand([&] {
            handled = BriefTextEditing::applyReturn(cursor, currentCharFormat());
            // In an empty paragraph the text view's own Return would reset the paragraph's format
            // (its identity with it) and make no paragraph.
            if (!handled && cursor.block().text().isEmpty()) {
                ParagraphIdKeeper::insertParagraphBreak(cursor);
                handled = true;
            }
        });
        if (handled) {
            setTextCursor(cursor);
            ensureCursorVisible();
            emitRTF();
            event->accept();
            return;
        }
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        clearFocus();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}
