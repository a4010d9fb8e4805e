#pragma once

#include "core/Clock.h"
#include "text/MergeableText.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

// The lines a card or row edits, each with its identity (as the card's field keeps them), and when
// they are handed back: 0.6 s after the last keystroke, when the field loses the focus, and when the
// card goes away. Only lines the user edited are ever handed back (and only while they differ from
// the stored ones), so a seed that a sync has overtaken meanwhile is never written over the newer
// text.
//
// A card follows the stored lines while its field has no focus; a row keeps its lines for its life.
class CardTextDraft : public QObject {
    Q_OBJECT

public:
    using Lines = QList<MergeableText::Paragraph>;
    enum class Follow { StoredText, Never };
    static constexpr std::chrono::milliseconds kSaveDelay{600};

    CardTextDraft(Lines stored, Follow follow, std::shared_ptr<Clock> clock, QObject* parent = nullptr);
    // Commits what is still pending.
    ~CardTextDraft() override;

    const Lines& lines() const { return m_lines; }
    QString text() const;
    const Lines& stored() const { return m_stored; }
    // The lines the edit not yet handed back was made on: the draft's lines when the edit began.
    const Lines& editedFrom() const { return m_editedFrom; }
    bool isEdited() const { return m_edited; }
    bool hasPendingSave() const { return m_pending; }
    bool isFocused() const { return m_focused; }

    // The user's edit: starts the delayed save again.
    void edit(const Lines& lines);
    // The object's lines as stored now (after a save, a sync or another editor).
    void setStored(const Lines& stored);
    void setFocused(bool focused);
    // Cancels the delayed save and hands the edited lines back now when they differ.
    void commitNow();

Q_SIGNALS:
    // `editedFrom`: the lines the edit was made on, so that lines stored meanwhile (a sync merged in
    // another computer's) are merged with the edit rather than written over.
    void commitRequested(const CardTextDraft::Lines& lines, const CardTextDraft::Lines& editedFrom);
    // The lines changed other than by edit() (following the stored lines).
    void textReplaced(const CardTextDraft::Lines& lines);

private:
    QCoro::Task<> delayedSave(quint64 generation);

    std::shared_ptr<Clock> m_clock;
    Follow m_follow;
    Lines m_lines;
    Lines m_stored;
    Lines m_editedFrom;
    bool m_edited = false;
    bool m_focused = false;
    bool m_pending = false;
    quint64 m_generation = 0;
};
