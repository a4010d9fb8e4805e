#pragma once

#include "core/Clock.h"
#include "notes/CardPointChannel.h"
#include "notes/NotesPanelModel.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>

class CardRow;
class ContentUnavailableView;
class ExcerptCard;
class NoteCard;
class PictogramButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SegmentedPicker;
class ToneLabel;

// The notes panel of the reading pane. Beside the page (card mode) it shows a filter and an
// add-note button over the project's notes and the open document's cards as full cards, and
// publishes where each card on or near the screen stands, in its parent's coordinates (the
// reading pane's row), for the connector curves. In the compact sheet (list mode) it lists every
// card of the project as a row. A card keeps its own state (its text being typed) for as long as
// a card with its id stays.
// Only the rows on or near the screen are built as widgets: the others are a height each (measured
// once built and kept, estimated till then), so that thousands of cards open and filter at once. A
// card being typed in, or asking to be deleted, stays built wherever it stands.
class NotesCanvasView : public QWidget {
    Q_OBJECT

public:
    // How far beyond the visible area a card still publishes its point.
    static constexpr int kPublishMargin = 240;

    // The card actions that need the reading pane leave as model()'s request signals.
    explicit NotesCanvasView(std::shared_ptr<WorkspaceController> workspace,
                             std::shared_ptr<Clock> clock = Clock::system(), QWidget* parent = nullptr);
    ~NotesCanvasView() override;

    NotesPanelModel& model() { return *m_model; }
    // Where the card points go; none: nothing is published.
    void setCardPointChannel(CardPointChannel* channel);

    SegmentedPicker* filterPicker() const { return m_picker; }
    PictogramButton* addNoteButton() const { return m_asListShown ? m_listAdd : m_add; }
    ContentUnavailableView* emptyState() const { return m_empty; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // Says for WorkspaceSyncNotice::kMergeNoticeFor that a card's text now holds both versions of a
    // line typed here and on another computer at once.
    ToneLabel* mergeNotice() const { return m_mergeNotice; }
    // The section headers shown, in order.
    QStringList headerTitles() const;
    // The ids of the cards listed, in their order (built or not).
    QList<QUuid> shownCardIds() const;
    // The views of the cards built now (on or near the screen), none for a card off it.
    NoteCard* noteCard(const QUuid& id) const;
    ExcerptCard* excerptCard(const QUuid& id) const;
    CardRow* cardRow(const QUuid& id) const;
    // Republishes the points of the cards near the visible area (also run after each layout).
    void publishCardPoints();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void showMergeNotice();
    // With `changed`: only the cards with those ids changed since the last refresh.
    void refreshCards(const QSet<QUuid>* changed = nullptr);
    void refreshList(const QSet<QUuid>* changed = nullptr);
    void refreshChanged(const QSet<QUuid>& ids);
    void clearRows();
    // Gives every row its top from the heights known, and the content its height.
    void placeSlots();
    // Rows from..to (inclusive) came, went or may have changed height since the last placeSlots().
    void markStale(int from, int to);
    // Built views take their cards as listed now; those whose card went or no longer fits the mode go.
    void updateViews();
    // Builds the rows in and near the visible area, measures them, places every built one, and lets
    // go of the rows far from it.
    void placeViews();
    QWidget* buildView(int slot);
    void updateView(QWidget* view, const WorkspaceObject& card);
    int measure(QWidget* view) const;
    int estimate(int slot) const;
    bool isPinned(QWidget* view) const;
    void dropView(QWidget* view);
    void scrollToCard(const QUuid& id);
    void withdrawAll();

    std::unique_ptr<NotesPanelModel> m_model;
    std::shared_ptr<Clock> m_clock;
    QPointer<CardPointChannel> m_channel;

    QWidget* m_header;
    SegmentedPicker* m_picker;
    PictogramButton* m_add;
    QWidget* m_listHeader;
    ToneLabel* m_mergeNotice;
    quint64 m_mergeNotices = 0;
    PictogramButton* m_listAdd;
    QScrollArea* m_scroll;
    QWidget* m_content;
    ContentUnavailableView* m_empty;
    bool m_asListShown = false;

    // One row of the panel: a section header or a card (by id: the controller keeps the cards), with
    // where it stands in the content.
    struct Slot {
        bool header = false;
        QString title;
        int spaceAbove = 0;
        QUuid id;
        int top = 0;
        int height = 0;
        // The width `height` was measured or estimated for (-1: none yet): a card's row keeps its
        // height until the card or the width changes, so that placing thousands of rows is cheap.
        int heightFor = -1;
    };
    // The card a row lists, as the controller lists it now; none for a header or a card just gone.
    const WorkspaceObject* cardOf(const Slot& slot) const;
    // Takes the slots shown next, each card's height carried over from the slot it had unless the card
    // is among `changed` (without it: every card may have changed). Whether the rows are the same.
    bool setSlots(QList<Slot> slots, const QSet<QUuid>* changed);
    // Reads every row again (card mode).
    void readRows(const QSet<QUuid>* changed);
    // Moves the rows of a few changed cards to where they stand now, each row of the others kept as
    // it is. False where a header or the empty state would come or go, or many cards changed: then
    // every row is read again.
    bool moveChangedRows(const QSet<QUuid>& ids);
    // The row of the card with that id, or -1.
    int rowOf(const QUuid& id) const;
    // Debug builds: the rows equal a full read's and every card's row is found.
    void checkRows() const;
    // A card's height as measured, kept while the card and the width stay as they were.
    struct Measured {
        WorkspaceObject card;
        int width = 0;
        int height = 0;
    };
    QList<Slot> m_slots;
    // Where each card's row was when last looked up: rows that come or go shift those after them
    // without a pass over thousands of entries, and rowOf() searches out from there.
    mutable QHash<QUuid, int> m_slotOf;
    // How many project notes are listed (card mode), under the first header.
    int m_notesRows = 0;
    // What placeSlots() must look at again besides the built rows, and the width it placed for.
    int m_staleFrom = 0;
    int m_staleTo = -1;
    int m_placedWidth = -1;
    QMargins m_margins;
    int m_spacing = 12;
    bool m_placing = false;
    // The object whose event the filter is handling: Qt still delivers the event to it afterwards.
    QObject* m_delivering = nullptr;
    QHash<QUuid, Measured> m_measured;
    // Built views: cards by id, headers by slot.
    QHash<QUuid, QWidget*> m_cards;
    QHash<int, QLabel*> m_headers;
    QSet<QWidget*> m_publishing;
};
