#pragma once

#include "core/Clock.h"

#include <QObject>
#include <QString>
#include <memory>

// The text a card or row edits, and when it is handed back: 0.6 s after the last keystroke, when
// the field loses the focus, and when the card goes away. Only a text the user edited is ever
// handed back (and only while it differs from the stored text), so a seed that a sync has
// overtaken meanwhile is never written over the newer text.
//
// A card follows the stored text while its field has no focus; a row keeps its text for its life.
class CardTextDraft : public QObject {
    Q_OBJECT

public:
    enum class Follow { StoredText, Never };
    static constexpr std::chrono::milliseconds kSaveDelay{600};

    CardTextDraft(QString stored, Follow follow, std::shared_ptr<Clock> clock, QObject* parent = nullptr);
    // Commits what is still pending.
    ~CardTextDraft() override;

    const QString& text() const { return m_text; }
    const QString& stored() const { return m_stored; }
    // The text the edit not yet handed back was made on: the draft's text when the edit began.
    const QString& editedFrom() const { return m_editedFrom; }
    bool isEdited() const { return m_edited; }
    bool hasPendingSave() const { return m_pending; }
    bool isFocused() const { return m_focused; }

    // The user's edit: starts the delayed save again.
    void edit(const QString& text);
    // The object's text as stored now (after a save, a sync or another editor).
    void setStored(const QString& stored);
    void setFocused(bool focused);
    // Cancels the delayed save and hands the edited text back now when it differs.
    void commitNow();

Q_SIGNALS:
    // `editedFrom`: the text the edit was made on, so that text stored meanwhile (a sync merged in
    // another computer's lines) is merged with the edit rather than written over.
    void commitRequested(const QString& text, const QString& editedFrom);
    // The text changed other than by edit() (following the stored text).
    void textReplaced(const QString& text);

private:
    QCoro::Task<> delayedSave(quint64 generation);

    std::shared_ptr<Clock> m_clock;
    Follow m_follow;
    QString m_text;
    QString m_stored;
    QString m_editedFrom;
    bool m_edited = false;
    bool m_focused = false;
    bool m_pending = false;
    quint64 m_generation = 0;
};
