#include "BriefEditorView.h"

#include "BriefTextController.h"
#include "BriefTextLayout.h"
#include "ParagraphDirections.h"
#include "brief/BriefTextEditing.h"
#include "design/DesignFont.h"
#include "rtf/IncrementalRtfWriter.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTimer>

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
    if (initialRTF && !readRTF(*initialRTF, *document()))
        document()->clear();
    applyInsets();
    new ParagraphDirections(document());
    m_rtf = new IncrementalRtfWriter(document(), kTypographicPointsPerDesignPoint, this);
    // Every paragraph encoded now, so that the first keystroke encodes only its own (in a long brief
    // the whole text takes a fifth of a second).
    m_rtf->write();
    // Reading moved the caret past the text; the brief opens at its top.
    moveCursor(QTextCursor::Start);
    // Typing attributes: the system font at the size, in the palette's text colour.
    QTextCharFormat typing;
    typing.setFont(font);
    if (document()->isEmpty())
        setCurrentCharFormat(typing);

    if (controller)
        controller->setTextView(this);
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (m_commandDepth == 0)
            emitRTF();
    });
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
    ++m_commandDepth;
    edits();
    --m_commandDepth;
}

void BriefEditorView::emitRTF() {
    // One keystroke can report several document changes; the same text is sent once.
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
    // Paragraphs compare by their text and look.
    const auto keys = [](const QTextDocument& d) {
        const RtfWriter writer(kTypographicPointsPerDesignPoint);
        const qreal points = d.defaultFont().pointSizeF();
        QList<QByteArray> out;
        for (QTextBlock b = d.begin(); b.isValid(); b = b.next()) {
            QByteArray key;
            writer.appendParagraph(b, RtfWriter::kInitialStyle, points, key);
            out.append(std::move(key));
        }
        return out;
    };
    const QList<QByteArray> now = keys(*document()), then = keys(incoming);
    const int n = int(now.size()), m = int(then.size());
    int prefix = 0;
    while (prefix < n && prefix < m && now[prefix] == then[prefix])
        ++prefix;
    if (prefix == n && n == m)
        return true;
    int suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix && now[n - 1 - suffix] == then[m - 1 - suffix])
        ++suffix;

    // Where the caret and the anchor are, as a paragraph and a place in it.
    struct Place {
        int block;
        int offset;
    };
    const QTextCursor before = textCursor();
    const auto placeOf = [&](int position) {
        const QTextBlock b = document()->findBlock(position);
        return Place{b.blockNumber(), position - b.position()};
    };
    const Place caret = placeOf(before.position()), anchor = placeOf(before.anchor());

    // The stretch that differs, with the paragraph break that joins it to what stays.
    const auto stretch = [&](QTextDocument& d, int count) {
        QTextCursor c(&d);
        if (prefix > 0) {
            const QTextBlock last = d.findBlockByNumber(prefix - 1);
            c.setPosition(last.position() + last.length() - 1);
            const QTextBlock end = d.findBlockByNumber(count - suffix - 1);
            c.setPosition(count - suffix - 1 >= prefix ? end.position() + end.length() - 1 : c.position(),
                          QTextCursor::KeepAnchor);
        } else if (suffix > 0) {
            c.setPosition(0);
            c.setPosition(d.findBlockByNumber(count - suffix).position(), QTextCursor::KeepAnchor);
        } else {
            c.select(QTextCursor::Document);
        }
        return c;
    };
    QTextCursor edit = stretch(*document(), n);
    const QTextDocumentFragment replacement = stretch(incoming, m).selection();
    runCommand([&] {
        edit.beginEditBlock();
        edit.removeSelectedText();
        if (!replacement.isEmpty())
            edit.insertFragment(replacement);
        edit.endEditBlock();
    });
    m_lastSent = m_rtf->write();

    const auto positionOf = [&](Place place) {
        int block = place.block;
        if (block >= n - suffix)
            block += m - n;
        else if (block >= prefix)
            block = std::min(block, std::max(prefix, m - suffix) - 1);
        const QTextBlock b =
            document()->findBlockByNumber(std::clamp(block, 0, document()->blockCount() - 1));
        return b.position() + std::min(place.offset, b.length() - 1);
    };
    QTextCursor after(document());
    after.setPosition(positionOf(anchor));
    after.setPosition(positionOf(caret), QTextCursor::KeepAnchor);
    setTextCursor(after);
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
        runCommand([&] { handled = BriefTextEditing::applyReturn(cursor, currentCharFormat()); });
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
