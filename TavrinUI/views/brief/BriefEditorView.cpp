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
#include "text/ParagraphPatch.h"

#include <QHash>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextFrame>
#include <QTimer>

namespace {

// Which entries of `numbers` (-1: none) keep their order: the longest increasing run of them, the
// first such when several are as long.
std::vector<bool> inOrder(const std::vector<int>& numbers) {
    std::vector<int> tails, parent(numbers.size(), -1);
    std::vector<int> tailAt;
    for (int i = 0; i < int(numbers.size()); ++i) {
        if (numbers[size_t(i)] < 0)
            continue;
        const auto it = std::lower_bound(tails.begin(), tails.end(), numbers[size_t(i)]);
        const auto length = size_t(it - tails.begin());
        if (it == tails.end()) {
            tails.push_back(numbers[size_t(i)]);
            tailAt.push_back(i);
        } else {
            *it = numbers[size_t(i)];
            tailAt[length] = i;
        }
        parent[size_t(i)] = length > 0 ? tailAt[length - 1] : -1;
    }
    std::vector<bool> stays(numbers.size(), false);
    for (int i = tailAt.empty() ? -1 : tailAt.back(); i >= 0; i = parent[size_t(i)])
        stays[size_t(i)] = true;
    return stays;
}

} // namespace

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
    if (initialRTF && !readRTF(*initialRTF, *document()))
        document()->clear();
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
    m_undoKeys = new UndoKeys(this, {.undo = [this] { undo(); },
                                     .redo = [this] { redo(); },
                                     .canUndo = [this] { return m_history->canUndo(); },
                                     .canRedo =
                                         [this] {
                                             return m_history->canRedo();
                                         }});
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
    m_keeper->settle();
    const int count = m_keeper->paragraphCount();
    QHash<ParagraphId, int> numbers;
    numbers.reserve(count);
    for (int i = 0; i < count; ++i)
        numbers.insert(m_keeper->idAt(i), i);

    // The arriving paragraphs in order, with where each is now; those that keep their order stay
    // where they are, the others (new ones, and any that moved) are inserted.
    std::vector<QTextBlock> arriving;
    std::vector<int> now;
    for (QTextBlock block = incoming.begin(); block.isValid(); block = block.next()) {
        arriving.push_back(block);
        const ParagraphId id = ParagraphIds::of(block);
        now.push_back(id.isNull() ? -1 : numbers.value(id, -1));
    }
    const std::vector<bool> stays = inOrder(now);
    ParagraphPatch patch;
    std::vector<bool> kept(size_t(count), false);
    int after = -1;
    for (size_t j = 0; j < arriving.size(); ++j) {
        if (!stays[j]) {
            patch.insert(after, BlockContent::of(arriving[j]));
            continue;
        }
        after = now[j];
        kept[size_t(after)] = true;
        if (!m_history->contentAt(after).isHeldBy(arriving[j]))
            patch.replace(after, m_history->contentAt(after), BlockContent::of(arriving[j]));
    }
    for (int i = 0; i < count; ++i)
        if (!kept[size_t(i)])
            patch.remove(i);
    if (patch.isEmpty())
        return true;

    // Where the caret and the anchor are: a paragraph, a place in it, what it held, and the nearest
    // paragraph before it that stays.
    struct Place {
        ParagraphId id;
        int offset = 0;
        BlockContent held;
        ParagraphId before;
    };
    const auto placeOf = [&](int position) {
        const QTextBlock block = document()->findBlock(position);
        Place place{m_keeper->idAt(block.blockNumber()),
                    position - block.position(),
                    m_history->contentAt(block.blockNumber()),
                    {}};
        for (int i = block.blockNumber() - 1; i >= 0 && place.before.isNull(); --i)
            if (kept[size_t(i)])
                place.before = m_keeper->idAt(i);
        return place;
    };
    const QTextCursor was = textCursor();
    const Place caret = placeOf(was.position()), anchor = placeOf(was.anchor());

    runCommand([&] { m_history->outside([&] { m_keeper->carrying([&] { patch.apply(*document()); }); }); });
    m_keeper->settle();
    m_lastSent = m_rtf->write();

    const auto positionOf = [&](const Place& place) {
        if (const int number = m_keeper->blockNumberOf(place.id); number >= 0) {
            const QTextBlock block = document()->findBlockByNumber(number);
            const BlockContent& holds = m_history->contentAt(number);
            const BlockContent::Stretch changed = BlockContent::differing(place.held, holds);
            const int oldSize = int(place.held.text.size()), newSize = int(holds.text.size());
            int offset = place.offset;
            if (offset >= oldSize - changed.suffix && offset >= changed.prefix)
                offset += newSize - oldSize;
            else if (offset > changed.prefix)
                offset = newSize - changed.suffix;
            return block.position() + std::clamp(offset, 0, block.length() - 1);
        }
        if (const int number = m_keeper->blockNumberOf(place.before); number >= 0) {
            const QTextBlock block = document()->findBlockByNumber(number);
            return block.position() + block.length() - 1;
        }
        return 0;
    };
    QTextCursor placed(document());
    placed.setPosition(positionOf(anchor));
    placed.setPosition(positionOf(caret), QTextCursor::KeepAnchor);
    setTextCursor(placed);
    return true;
}

void BriefEditorView::undo() {
    std::optional<int> caret;
    runCommand([&] { caret = m_history->undo(); });
    if (!caret)
        return;
    QTextCursor cursor(document());
    cursor.setPosition(*caret);
    setTextCursor(cursor);
    ensureCursorVisible();
    emitRTF();
}

void BriefEditorView::redo() {
    std::optional<int> caret;
    runCommand([&] { caret = m_history->redo(); });
    if (!caret)
        return;
    QTextCursor cursor(document());
    cursor.setPosition(*caret);
    setTextCursor(cursor);
    ensureCursorVisible();
    emitRTF();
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
