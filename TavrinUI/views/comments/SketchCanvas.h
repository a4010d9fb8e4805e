#pragma once

#include "pdf/InkStroke.h"

#include <QByteArray>
#include <QList>
#include <QWidget>
#include <optional>

class InkLayerView;
class QTabletEvent;

// The drawing surface of a drawn comment: pen, highlighter and eraser with the mouse or a tablet
// (a tablet's eraser end always erases), and its own undo and redo. The drawing is page ink JSON
// in the canvas's own points (origin top-left), drawn with the same painter as page ink.
//
// The drawing and the stroke being drawn are shown by two ink layers (the stroke's above), so that a
// drawing too costly to paint at each frame is painted into an image on a pool thread. A stroke
// reaching the points one stroke may hold goes on as a new stroke; once the drawing holds as many
// strokes or points as a drawing may, no more are drawn (what is drawn always decodes again).
//
// After every stroke, erase, undo or redo it hands its whole drawing to drawingSaved. The embedding
// view asks for one undo by raising the undo signal (setUndoSignal): a canvas starts from the value
// the signal has when it is made, so a canvas made again later never undoes a stroke by itself.
class SketchCanvas : public QWidget {
    Q_OBJECT

public:
    enum class Tool { Pen, Highlighter, Eraser };

    static constexpr double penWidth = 3;
    static constexpr double highlighterWidth = 16;
    static constexpr double eraserRadius = 8;

    // Bytes that do not decode give an empty canvas.
    explicit SketchCanvas(const std::optional<QByteArray>& initial, qint64 undoSignal = 0,
                          QWidget* parent = nullptr);

    Tool tool() const { return m_tool; }
    void setTool(Tool tool);
    QString colorHex() const { return m_colorHex; }
    void setColorHex(const QString& hex) { m_colorHex = hex; }

    const QList<InkStroke>& strokes() const { return m_strokes; }
    QByteArray drawingJson() const;
    bool canUndo() const { return !m_undo.isEmpty(); }
    bool canRedo() const { return !m_redo.isEmpty(); }
    void undo();
    void redo();

    qint64 lastUndoSignal() const { return m_lastUndoSignal; }
    // A new value of 1 or more undoes one step when there is one; any new value is remembered.
    void setUndoSignal(qint64 value);

Q_SIGNALS:
    void drawingSaved(const QByteArray& inkJson);
    void historyChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;

private:
    void begin(const QPointF& point, bool erasing);
    void extend(const QPointF& point);
    void finish();
    bool eraseAt(const QPointF& point);
    void commit(const QList<InkStroke>& before);
    void saveLater();
    void showStrokes();
    void showLive();
    void pushLive();

    QList<InkStroke> m_strokes;
    qsizetype m_points = 0; // in m_strokes
    InkLayerView* m_inkLayer;
    InkLayerView* m_liveLayer;
    bool m_liveQueued = false;
    std::optional<InkStroke> m_live;           // the stroke being drawn
    QList<InkStroke> m_beforeStroke;           // the drawing before the line being drawn
    std::optional<QList<InkStroke>> m_erasing; // the drawing before the erase under way
    QList<QList<InkStroke>> m_undo;
    QList<QList<InkStroke>> m_redo;
    Tool m_tool = Tool::Pen;
    QString m_colorHex = QStringLiteral("#1C1C1E");
    qint64 m_lastUndoSignal = 0;
};
