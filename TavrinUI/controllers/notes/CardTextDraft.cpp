#include "CardTextDraft.h"

#include <QPointer>

CardTextDraft::CardTextDraft(QString stored, Follow follow, std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : Clock::system()), m_follow(follow), m_text(stored),
      m_stored(std::move(stored)) {}

CardTextDraft::~CardTextDraft() {
    commitNow();
}

void CardTextDraft::edit(const QString& text) {
    if (text == m_text)
        return;
    if (!m_edited)
        m_editedFrom = m_text;
    m_text = text;
    m_edited = true;
    m_pending = true;
    delayedSave(++m_generation);
}

void CardTextDraft::setStored(const QString& stored) {
    m_stored = stored;
    if (m_follow != Follow::StoredText || m_focused || stored == m_text)
        return;
    // The card now shows the stored text, which needs no save.
    ++m_generation;
    m_pending = false;
    m_edited = false;
    m_text = stored;
    Q_EMIT textReplaced(m_text);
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
    if (!m_edited || m_text == m_stored)
        return;
    m_edited = false;
    Q_EMIT commitRequested(m_text, m_editedFrom);
}

QCoro::Task<> CardTextDraft::delayedSave(quint64 generation) {
    QPointer<CardTextDraft> self(this);
    std::shared_ptr<Clock> clock = m_clock;
    co_await clock->sleep(kSaveDelay);
    if (!self || self->m_generation != generation)
        co_return;
    self->commitNow();
}
