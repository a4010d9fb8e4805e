/*
 * Holds a card field's lines between the user's edits and the stored lines. edit() records the
 * lines and starts a delayed save, and commitNow() hands edited lines back. setStored() replaces
 * the shown lines when the draft follows the stored text and the field has no focus. A generation
 * counter ties each delayed save to the edit that started it, so any later edit, commit or
 * replacement makes an older save do nothing.
 */
#include "CardTextDraft.h"

#include "workspace/FreeText.h"

#include <QPointer>

CardTextDraft::CardTextDraft(Lines stored, Follow follow, std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : Clock::system()), m_follow(follow), m_lines(stored),
      m_stored(std::move(stored)) {}

QString CardTextDraft::text() const {
    return FreeText::textOf(m_lines);
}

CardTextDraft::~CardTextDraft() {
    commitNow();
}

void CardTextDraft::edit(const Lines& lines) {
    if (lines == m_lines)
        return;
    // Only the first edit since the last hand-back records the base, so editedFrom stays the lines
    // from before a whole run of keystrokes.
    if (!m_edited)
        m_editedFrom = m_lines;
    m_lines = lines;
    m_edited = true;
    m_pending = true;
    delayedSave(++m_generation);
}

void CardTextDraft::setStored(const Lines& stored) {
    m_stored = stored;
    if (m_follow != Follow::StoredText || m_focused || stored == m_lines)
        return;
    // The card now shows the stored lines, which need no save.
    ++m_generation;
    m_pending = false;
    m_edited = false;
    m_lines = stored;
    Q_EMIT textReplaced(m_lines);
}

void CardTextDraft::setFocused(bool focused) {
    if (focused == m_focused)
        return;
    m_focused = focused;
    if (focused)
        return;
    commitNow();
    // What was stored while the field had the focus shows now.
    setStored(m_stored);
}

void CardTextDraft::commitNow() {
    ++m_generation;
    m_pending = false;
    if (!m_edited || m_lines == m_stored)
        return;
    m_edited = false;
    Q_EMIT commitRequested(m_lines, m_editedFrom);
}

QCoro::Task<> CardTextDraft::delayedSave(quint64 generation) {
    QPointer<CardTextDraft> self(this);
    // The clock is held by a local copy, because the draft may be destroyed while the sleep is
    // still running.
    std::shared_ptr<Clock> clock = m_clock;
    co_await clock->sleep(kSaveDelay);
    if (!self || self->m_generation != generation)
        co_return;
    self->commitNow();
}
