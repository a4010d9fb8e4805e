#pragma once

#include "Clock.h"
#include "notes/CardPointChannel.h"
#include "notes/NotesPanelModel.h"

#include <QHash>
#include <QPointer>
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

// The notes panel of the reading pane. Beside the page (card mode) it shows a filter and an
// add-note button over the project's notes and the open document's cards as full cards, and
// publishes where each card on or near the screen stands, in its parent's coordinates (the
// reading pane's row), for the connector curves. In the compact sheet (list mode) it lists every
// card of the project as a row. A card keeps its own state (its text being typed) for as long as
// a card with its id stays.
class NotesCanvasView : public QWidget {
    Q_OBJECT

public:
    // How far beyond the visible area a card still publishes its point.
    static constexpr int kPublishMargin = 240;

    NotesCanvasView(std::shared_ptr<WorkspaceController> workspace, NotesPanelCallbacks callbacks,
                    std::shared_ptr<Clock> clock = Clock::system(), QWidget* parent = nullptr);
    ~NotesCanvasView() override;

    NotesPanelModel& model() { return *m_model; }
    // Where the card points go; none: nothing is published.
    void setCardPointChannel(CardPointChannel* channel);

    SegmentedPicker* filterPicker() const { return m_picker; }
    PictogramButton* addNoteButton() const { return m_asListShown ? m_listAdd : m_add; }
    ContentUnavailableView* emptyState() const { return m_empty; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The section headers shown, in order.
    QStringList headerTitles() const;
    // The card views in their order, with their ids.
    QList<QUuid> shownCardIds() const;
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
    void refreshCards();
    void refreshList();
    void clearRows();
    void scrollToCard(const QUuid& id);
    void withdrawAll();

    std::unique_ptr<NotesPanelModel> m_model;
    std::shared_ptr<Clock> m_clock;
    QPointer<CardPointChannel> m_channel;

    QWidget* m_header;
    SegmentedPicker* m_picker;
    PictogramButton* m_add;
    QWidget* m_listHeader;
    PictogramButton* m_listAdd;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_rows;
    ContentUnavailableView* m_empty;
    bool m_asListShown = false;

    // Card views by card id, and the order they stand in.
    QHash<QUuid, QWidget*> m_cards;
    QList<QWidget*> m_order;
    QList<QLabel*> m_headers;
    QSet<QWidget*> m_publishing;
};
