#pragma once

#include <QAbstractTextDocumentLayout>
#include <QBasicTimer>
#include <QRectF>
#include <vector>

class QTextBlock;

// The brief editor's text layout: paragraphs one under another in the document's root frame, laid out
// line by line exactly as Qt's own layout lays out such a document (the same lines, positions, margins,
// directions, selections and caret), but an edit lays out again only the paragraphs it changed. Qt's
// layout also moves every paragraph below an edit, one by one, which at tens of thousands of paragraphs
// took longer than a frame per keystroke; here each paragraph's height is kept in a table and the
// positions below an edit are sums over it, handed to a paragraph only when it is drawn or asked for.
//
// Like Qt's, it lays out a newly loaded or resized document from the top in steps on the event loop,
// and at once as far as a paint, a hit test or a paragraph's rectangle needs.
//
// It knows what a brief holds: paragraphs with character formats and block formats (margins, indents,
// alignment, direction, line heights). Tables, lists, frames, floats and inline objects are not laid
// out: the brief's editor accepts plain text only and its reader makes none of them.
class BriefTextLayout final : public QAbstractTextDocumentLayout {
    Q_OBJECT
    // The caret's width in pixels, read and written by the text view by this name.
    Q_PROPERTY(int cursorWidth READ cursorWidth WRITE setCursorWidth)

public:
    explicit BriefTextLayout(QTextDocument* document);

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override;
    // The size of what is laid out so far (all of it once the steps have finished).
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    int cursorWidth() const { return m_cursorWidth; }
    void setCursorWidth(int width) { m_cursorWidth = width; }

    // Lays out every paragraph not laid out yet.
    void finishLayout();
    // Lays out the paragraphs from the top down to `y` now, reporting the new size.
    void layOutTo(qreal y);
    bool isLayoutFinished() const;
    // How many paragraphs the last edit laid out again (not counting the steps from the top).
    int paragraphsLaidOutByLastEdit() const { return m_laidOutByLastEdit; }

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // Lengths in 1/64 of a pixel, truncated from reals, the unit Qt's own layout adds them up in.
    using Fixed = qint64;

    struct Paragraph {
        Fixed height = 0; // of its lines
        Fixed right = 0;  // the right end of its widest line, with its right margin
        qreal topMargin = 0;
        qreal bottomMargin = 0;
        bool visible = true;
    };
    // The root frame's margins and the width its paragraphs are laid out in.
    struct Frame {
        Fixed left = 0, right = 0, top = 0, bottom = 0; // insets: margin, border and padding
        Fixed leftMargin = 0, rightMargin = 0;
        Fixed contentWidth = 0;
        bool operator==(const Frame&) const = default;
    };

    bool active() const;
    Frame measureFrame() const;
    void relayoutAll();
    // Lays out the paragraphs up to `count` (in document order) that are not laid out yet.
    void layOutUpTo(int count) const;
    void layOutToY(qreal y) const;
    void layOutParagraph(const QTextBlock& block, Paragraph& paragraph) const;
    // Brings the paragraphs' top positions up to date up to `count`.
    void updateTops(int count) const;
    Fixed topOf(int index) const;
    Fixed contentBottom() const;
    Fixed contentWidth() const;
    void placeBlock(const QTextBlock& block, int index) const;
    void drawParagraph(QPainter* painter, const PaintContext& context, const QTextBlock& block,
                       const QRectF& clip) const;
    qreal dpiScale() const;
    void reportSize();

    int m_cursorWidth = 1;
    Frame m_frame;
    // Every paragraph of the document, in order; those from m_laidOut on are not laid out yet.
    mutable std::vector<Paragraph> m_paragraphs;
    mutable int m_laidOut = 0;
    // The top of each paragraph, valid below m_topsValid.
    mutable std::vector<Fixed> m_tops;
    mutable int m_topsValid = 0;
    mutable Fixed m_widest = 0;
    mutable bool m_widestDirty = true;
    QBasicTimer m_steps;
    QSizeF m_reportedSize;
    int m_laidOutByLastEdit = 0;
};
