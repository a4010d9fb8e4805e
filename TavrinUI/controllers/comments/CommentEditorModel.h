#pragma once

#include "CommentEditTarget.h"
#include "core/Clock.h"
#include "sync/workspace/WorkspaceAnchor.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUuid>
#include <chrono>
#include <memory>
#include <optional>

// The comment editor's state and rules, without widgets. It writes nothing itself: what the user
// does leaves as the request signals below (ReaderComments::connectEditor carries them out).
//
// Text: every change is saved 0.6 s (on the injected clock) after the last one; "Done" and closing
// save at once. A save happens only when the text differs from the last text saved (at first the
// text the editor opened with), so opening and closing a comment never stamps it as edited.
// After a delete nothing more is saved, and nothing is saved once the editor is closed.
//
// Drawing: the canvas hands over its whole drawing after each change (inkSaved), passed on at once.
// A canvas made later in the same opening starts from the drawing last passed on, and from the
// undo counter's current value. A stored drawing that does not decode is kept and reported as
// undecodable until the user confirms starting a new one (startNewDrawing); only the new drawing's
// first save replaces it.
class CommentEditorModel : public QObject {
    Q_OBJECT

public:
    enum class Mode { Type, Draw };
    static constexpr std::chrono::milliseconds saveDelay{600};

    CommentEditorModel(CommentEditTarget target, std::shared_ptr<Clock> clock, QObject* parent = nullptr);

    const CommentEditTarget& target() const { return m_target; }
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    bool savePending() const { return m_savePending; }

    // The drawing a canvas made now starts from; absent: an empty canvas.
    std::optional<QByteArray> canvasDrawing() const;
    // The stored drawing cannot be shown here and no new drawing was started.
    bool drawingUndecodable() const;
    void startNewDrawing();
    void inkSaved(const QByteArray& ink);

    qint64 undoSignal() const { return m_undoSignal; }
    void raiseUndo();

    void linkDocument(QUuid documentId);
    void chooseText(QUuid documentId);
    void removeSource(qint64 anchorIndex);
    void openSource(const WorkspaceAnchor& anchor);
    void deleteComment();
    // "Done": saves the text and asks to be closed.
    void done();
    // The editor went away, whatever the way: cancels the pending save and saves a changed text.
    // Runs once.
    void close();
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void changed();
    // The editor asks whoever shows it to close it (after "Done", opening a source, a delete).
    void closeRequested();
    void saveTextRequested(const QString& text);
    // The whole drawing after a change.
    void saveInkRequested(const QByteArray& ink);
    void linkDocumentRequested(QUuid documentId);
    // A passage of that document to be chosen as a new source.
    void chooseTextRequested(QUuid documentId);
    void removeLinkRequested(qint64 anchorIndex);
    void openLinkRequested(const WorkspaceAnchor& anchor);
    void deleteRequested();

private:
    void saveTextIfChanged();
    QCoro::Task<> delayedSave(quint64 generation);

    CommentEditTarget m_target;
    std::shared_ptr<Clock> m_clock;
    Mode m_mode;
    QString m_text;
    QString m_savedText;
    quint64 m_saveGeneration = 0;
    bool m_savePending = false;
    std::optional<QByteArray> m_drawing;
    bool m_drawingUndecodable = false;
    qint64 m_undoSignal = 0;
    bool m_deleted = false;
    bool m_closed = false;
};
