#include "CommentEditorModel.h"

#include "pdf/InkDrawing.h"

#include <QPointer>

CommentEditorModel::CommentEditorModel(CommentEditTarget target, std::shared_ptr<Clock> clock,
                                       QObject* parent)
    : QObject(parent), m_target(std::move(target)), m_clock(clock ? std::move(clock) : Clock::system()),
      m_mode(m_target.opensInDraw() ? Mode::Draw : Mode::Type), m_text(m_target.initialText),
      m_savedText(m_target.initialText), m_drawing(m_target.initialInk),
      m_drawingUndecodable(m_drawing && !InkDrawing::fromJson(*m_drawing)) {}

void CommentEditorModel::setMode(Mode mode) {
    if (m_mode == mode)
        return;
    m_mode = mode;
    Q_EMIT changed();
}

void CommentEditorModel::setText(const QString& text) {
    if (m_closed || text == m_text)
        return;
    m_text = text;
    m_savePending = true;
    delayedSave(++m_saveGeneration);
    Q_EMIT changed();
}

QCoro::Task<> CommentEditorModel::delayedSave(quint64 generation) {
    QPointer self(this);
    auto clock = m_clock;
    co_await clock->sleep(saveDelay);
    // A later keystroke, a save or the editor's end overtook this one.
    if (!self || self->m_saveGeneration != generation || self->m_closed)
        co_return;
    self->saveTextIfChanged();
}

void CommentEditorModel::saveTextIfChanged() {
    ++m_saveGeneration;
    m_savePending = false;
    if (m_deleted || m_text == m_savedText)
        return;
    m_savedText = m_text;
    Q_EMIT saveTextRequested(m_text);
}

std::optional<QByteArray> CommentEditorModel::canvasDrawing() const {
    return m_drawingUndecodable ? std::nullopt : m_drawing;
}

bool CommentEditorModel::drawingUndecodable() const {
    return m_drawingUndecodable;
}

void CommentEditorModel::startNewDrawing() {
    if (!m_drawingUndecodable)
        return;
    m_drawingUndecodable = false;
    m_drawing.reset();
    Q_EMIT changed();
}

void CommentEditorModel::inkSaved(const QByteArray& ink) {
    // A canvas is never shown over an undecodable drawing, so nothing can replace it by accident.
    if (m_closed || m_deleted || m_drawingUndecodable)
        return;
    m_drawing = ink;
    Q_EMIT saveInkRequested(ink);
}

void CommentEditorModel::raiseUndo() {
    ++m_undoSignal;
    Q_EMIT changed();
}

void CommentEditorModel::linkDocument(QUuid documentId) {
    Q_EMIT linkDocumentRequested(documentId);
}

void CommentEditorModel::chooseText(QUuid documentId) {
    Q_EMIT chooseTextRequested(documentId);
}

void CommentEditorModel::removeSource(qint64 anchorIndex) {
    Q_EMIT removeLinkRequested(anchorIndex);
}

void CommentEditorModel::openSource(const WorkspaceAnchor& anchor) {
    Q_EMIT openLinkRequested(anchor);
    Q_EMIT closeRequested();
}

void CommentEditorModel::deleteComment() {
    if (m_deleted)
        return;
    m_deleted = true;
    ++m_saveGeneration;
    m_savePending = false;
    Q_EMIT deleteRequested();
    Q_EMIT closeRequested();
}

void CommentEditorModel::done() {
    saveTextIfChanged();
    Q_EMIT closeRequested();
}

void CommentEditorModel::close() {
    if (m_closed)
        return;
    saveTextIfChanged();
    m_closed = true;
}
