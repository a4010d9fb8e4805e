#include "NotesCanvasView.h"

#include "CapsuleButton.h"
#include "CardRow.h"
#include "ExcerptCard.h"
#include "NoteCard.h"
#include "NotesStyle.h"
#include "design/DesignFont.h"
#include "shell/WorkspaceSyncNotice.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/SegmentedPicker.h"
#include "widgets/SteadyScrollBar.h"
#include "widgets/ToneLabel.h"
#include "workspace/WorkspaceController.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr PanelFilter kFilters[] = {PanelFilter::All, PanelFilter::Comments, PanelFilter::Notes};

QLabel* sectionHeader(const QString& title, const QPalette& look, QWidget* parent) {
    auto* label = new QLabel(title.toUpper(), parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = designFont(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    label->setFont(font);
    QPalette tone = label->palette();
    tone.setColor(QPalette::WindowText, AdaptiveColor::tertiaryLabel(look));
    label->setPalette(tone);
    return label;
}

// A few ids, looked up by a binary search: cheaper than hashing every row's id against a set.
class FewIds {
public:
    explicit FewIds(const QSet<QUuid>& ids) : m_ids(ids.cbegin(), ids.cend()) {
        std::sort(m_ids.begin(), m_ids.end());
    }
    bool contains(const QUuid& id) const { return std::binary_search(m_ids.cbegin(), m_ids.cend(), id); }

private:
    std::vector<QUuid> m_ids;
};

QUuid idOf(QWidget* view) {
    if (auto* note = qobject_cast<NoteCard*>(view))
        return note->cardId();
    if (auto* excerpt = qobject_cast<ExcerptCard*>(view))
        return excerpt->card().id;
    if (auto* row = qobject_cast<CardRow*>(view))
        return row->card().id;
    return {};
}

} // namespace

NotesCanvasView::NotesCanvasView(std::shared_ptr<WorkspaceController> workspace, std::shared_ptr<Clock> clock,
                                 QWidget* parent)
    : QWidget(parent), m_model(std::make_unique<NotesPanelModel>(std::move(workspace))),
      m_clock(clock ? std::move(clock) : Clock::system()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_header = new QWidget(this);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(12, 10, 12, 0);
    header->setSpacing(8);
    QStringList labels;
    for (PanelFilter filter : kFilters)
        labels.append(NotesPanelRules::filterLabel(filter));
    m_picker = new SegmentedPicker(labels, m_header);
    m_picker->setAccessibleName(QStringLiteral("Show"));
    header->addWidget(m_picker, 1);
    m_add = new PictogramButton(QStringLiteral("note.text.badge.plus"), 17, NotesStyle::accent(palette()),
                                QStringLiteral("Add a note on this page"), m_header);
    m_add->setFixedSize(28, 28);
    header->addWidget(m_add);
    column->addWidget(m_header);

    m_listHeader = new QWidget(this);
    auto* listHeader = new QHBoxLayout(m_listHeader);
    listHeader->setContentsMargins(16, 18, 16, 18);
    m_listAdd =
        new PictogramButton(QStringLiteral("note.text.badge.plus"), 20, AdaptiveColor::label(palette()),
                            QStringLiteral("Add a note on this page"), m_listHeader);
    listHeader->addWidget(m_listAdd, 0, Qt::AlignLeft);
    column->addWidget(m_listHeader);

    m_mergeNotice =
        new ToneLabel(WorkspaceSyncNotice::bothVersionsKeptInCardText(), ToneLabel::Tone::Secondary, this);
    m_mergeNotice->setTextFormat(Qt::PlainText);
    m_mergeNotice->setFont(textStyleFont(TextStyle::Footnote));
    m_mergeNotice->setWordWrap(true);
    m_mergeNotice->setContentsMargins(16, 0, 16, 0);
    m_mergeNotice->setAccessibleName(QStringLiteral("Both versions kept"));
    m_mergeNotice->hide();
    column->addWidget(m_mergeNotice);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An edit changes the list's height by a row at most: the bar repaints only if its thumb moves.
    m_scroll->setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical));
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false); // setWidget() turned it on
    // Rows are placed from the top: a change of the list's height repaints only what it uncovers.
    m_content->setAttribute(Qt::WA_StaticContents);
    m_content->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
    column->addWidget(m_scroll, 1);

    m_empty = new ContentUnavailableView(QString(), QString(), QString(), this);
    column->addWidget(m_empty, 1);

    connect(m_picker, &SegmentedPicker::currentChanged, this,
            [this](int index) { m_model->setFilter(kFilters[std::clamp(index, 0, 2)]); });
    connect(m_add, &QAbstractButton::clicked, m_model.get(), &NotesPanelModel::addPageNote);
    connect(m_listAdd, &QAbstractButton::clicked, m_model.get(), &NotesPanelModel::addPageNote);
    connect(m_model.get(), &NotesPanelModel::changed, this, &NotesCanvasView::refresh);
    connect(m_model.get(), &NotesPanelModel::cardsChanged, this, &NotesCanvasView::refreshChanged);
    connect(m_model.get(), &NotesPanelModel::followPage, this, &NotesCanvasView::scrollToCard);
    connect(&m_model->workspace(), &WorkspaceController::bothVersionsKept, this,
            [this](const WorkspaceObject& object) {
                if (object.kind != WorkspaceObjectKind::brief)
                    showMergeNotice();
            });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        placeViews();
        publishCardPoints();
    });
    refresh();
}

void NotesCanvasView::showMergeNotice() {
    m_mergeNotice->show();
    const quint64 notice = ++m_mergeNotices;
    [](QPointer<NotesCanvasView> self, std::shared_ptr<Clock> clock, quint64 notice) -> QCoro::Task<> {
        co_await clock->sleep(WorkspaceSyncNotice::kMergeNoticeFor);
        if (self && self->m_mergeNotices == notice)
            self->m_mergeNotice->hide();
    }(this, m_clock, notice);
}

NotesCanvasView::~NotesCanvasView() {
    withdrawAll();
    // The card views hand pending typing back to the model, which must still be there.
    clearRows();
}

void NotesCanvasView::setCardPointChannel(CardPointChannel* channel) {
    if (channel == m_channel)
        return;
    withdrawAll();
    m_channel = channel;
    publishCardPoints();
}

void NotesCanvasView::refresh() {
    const bool asList = m_model->asList();
    if (asList != m_asListShown) {
        withdrawAll();
        clearRows();
        m_measured.clear();
        m_asListShown = asList;
    }
    m_header->setVisible(!asList);
    m_listHeader->setVisible(asList);
    m_picker->setCurrentIndex(
        int(std::find(std::begin(kFilters), std::end(kFilters), m_model->filter()) - std::begin(kFilters)));
    if (asList) {
        m_margins = QMargins(16, 0, 16, 24);
        refreshList();
    } else {
        m_margins = QMargins(14, 12, 14, 12);
        refreshCards();
    }
}

void NotesCanvasView::clearRows() {
    qDeleteAll(m_headers);
    m_headers.clear();
    // The card views hand pending typing back to the model as they go.
    qDeleteAll(m_cards);
    m_cards.clear();
    m_slots.clear();
    m_slotOf.clear();
    m_notesRows = 0;
    m_publishing.clear();
}

void NotesCanvasView::refreshChanged(const QSet<QUuid>& ids) {
    if (m_model->asList() != m_asListShown)
        return refresh();
    if (m_asListShown)
        refreshList(&ids);
    else
        refreshCards(&ids);
}

void NotesCanvasView::refreshCards(const QSet<QUuid>* changed) {
    if (!changed || !moveChangedRows(*changed))
        readRows(changed);
    // A built card is measured with what it shows now, also where it goes far from the screen.
    updateViews();
    placeSlots();
    placeViews();
    publishCardPoints();
}

void NotesCanvasView::readRows(const QSet<QUuid>* changed) {
    QList<Slot> slots;
    slots.reserve(m_slots.size() + 2);
    m_model->forEachRow(
        [&](const NotesSectionRow& header) {
            slots.append(Slot{.header = true, .title = header.title, .spaceAbove = int(header.spaceAbove)});
        },
        [&](const WorkspaceObject& card) { slots.append(Slot{.id = card.id}); });
    const bool empty = slots.isEmpty();
    if (empty) {
        const NotesPanelRules::EmptyState state = NotesPanelRules::emptyState(m_model->filter());
        m_empty->setSystemImage(state.systemImage);
        m_empty->setTexts(state.title, state.description);
    }
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);

    // Headers are few and cheap, but when rows come or go they stand at new places: they are made
    // again as they come into view.
    if (!setSlots(std::move(slots), changed)) {
        qDeleteAll(m_headers);
        m_headers.clear();
    }
}

void NotesCanvasView::refreshList(const QSet<QUuid>* changed) {
    if (changed && moveChangedRows(*changed)) {
        updateViews();
        placeSlots();
        placeViews();
        return;
    }
    const QList<WorkspaceObject>& cards = m_model->allCards();
    const bool empty = cards.isEmpty();
    if (empty) {
        const NotesPanelRules::EmptyState state = NotesPanelRules::listEmptyState();
        m_empty->setSystemImage(state.systemImage);
        m_empty->setTexts(state.title, state.description);
    }
    m_empty->setVisible(empty);
    m_scroll->setVisible(true);

    QList<Slot> slots;
    slots.reserve(cards.size());
    for (const WorkspaceObject& card : cards)
        slots.append(Slot{.id = card.id});
    setSlots(std::move(slots), changed);
    updateViews();
    placeSlots();
    placeViews();
}

const WorkspaceObject* NotesCanvasView::cardOf(const Slot& slot) const {
    return slot.header ? nullptr : m_model->workspace().card(slot.id);
}

int NotesCanvasView::estimate(int index) const {
    const Slot& slot = m_slots[index];
    if (slot.header)
        return slot.spaceAbove + 16;
    const int width = m_content->width() - m_margins.left() - m_margins.right();
    const WorkspaceObject* card = cardOf(slot);
    if (!card)
        return 72;
    const auto measured = m_measured.constFind(slot.id);
    if (measured != m_measured.cend() && measured->card == *card && measured->width == width)
        return measured->height;
    // Until built: a card's frame and buttons, and its text's lines at about the width of a card.
    const int lineChars = std::max(12, (width - 80) / 7);
    const QString text = card->text.value_or(QString());
    int lines = 0;
    for (qsizetype start = 0;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        const qsizetype length = (end < 0 ? text.size() : end) - start;
        lines += int(std::max<qsizetype>(1, (length + lineChars - 1) / lineChars));
        if (end < 0)
            break;
        start = end + 1;
    }
    if (m_asListShown)
        return 44 + std::min(lines, 3) * 18;
    if (card->kind == WorkspaceObjectKind::excerpt)
        return 64 + std::min(lines, 4) * 18;
    return 72 + lines * 18;
}

bool NotesCanvasView::setSlots(QList<Slot> slots, const QSet<QUuid>* changed) {
    const auto carry = [](Slot& to, const Slot& from) {
        to.height = from.height;
        to.heightFor = from.heightFor;
    };
    bool carried = false;
    if (changed) {
        // The cards that did not change keep their order: the old rows are walked alongside.
        const FewIds touched(*changed);
        carried = true;
        qsizetype old = 0;
        for (Slot& slot : slots) {
            if (slot.header || touched.contains(slot.id))
                continue;
            while (old < m_slots.size() && (m_slots[old].header || touched.contains(m_slots[old].id)))
                ++old;
            if (old == m_slots.size() || m_slots[old].id != slot.id) {
                carried = false; // not in step after all: by id below
                break;
            }
            carry(slot, m_slots[old++]);
        }
    }
    if (!carried) {
        QHash<QUuid, qsizetype> was;
        was.reserve(m_slots.size());
        for (qsizetype i = 0; i < m_slots.size(); ++i)
            if (!m_slots[i].header)
                was.insert(m_slots[i].id, i);
        for (Slot& slot : slots) {
            const auto found =
                slot.header || (changed && changed->contains(slot.id)) ? was.cend() : was.constFind(slot.id);
            if (found != was.cend())
                carry(slot, m_slots[*found]);
        }
    }
    // Rows that stay the same keep the lookup (and the headers their views).
    const auto alike = [](const Slot& a, const Slot& b) {
        return a.header == b.header && a.id == b.id && a.title == b.title && a.spaceAbove == b.spaceAbove;
    };
    const qsizetype shorter = std::min(slots.size(), m_slots.size());
    qsizetype front = 0;
    while (front < shorter && alike(slots[front], m_slots[front]))
        ++front;
    const bool same = front == shorter && slots.size() == m_slots.size();
    if (!same) {
        m_slotOf.clear();
        m_slotOf.reserve(slots.size());
        for (qsizetype i = 0; i < slots.size(); ++i)
            if (!slots[i].header)
                m_slotOf.insert(slots[i].id, int(i));
    }
    m_slots = std::move(slots);
    markStale(0, int(m_slots.size()));
    m_notesRows = 0;
    if (!m_asListShown && !m_slots.isEmpty() && m_slots.first().header)
        while (m_notesRows + 1 < m_slots.size() && !m_slots[m_notesRows + 1].header)
            ++m_notesRows;
    checkRows();
    return same;
}

int NotesCanvasView::rowOf(const QUuid& id) const {
    const auto hint = m_slotOf.find(id);
    if (hint == m_slotOf.end())
        return -1;
    const int count = int(m_slots.size());
    const int from = std::clamp(*hint, 0, std::max(0, count - 1));
    for (int distance = 0; from - distance >= 0 || from + distance < count; ++distance) {
        for (const int at : {from - distance, from + distance})
            if (at >= 0 && at < count && m_slots[at].id == id && !m_slots[at].header) {
                *hint = at;
                return at;
            }
    }
    return -1;
}

void NotesCanvasView::checkRows() const {
#ifndef NDEBUG
    // The rows equal those of a full read, and every card's row is found.
    QList<Slot> full;
    m_model->forEachRow(
        [&](const NotesSectionRow& header) {
            full.append(Slot{.header = true, .title = header.title, .spaceAbove = int(header.spaceAbove)});
        },
        [&](const WorkspaceObject& card) { full.append(Slot{.id = card.id}); });
    if (m_asListShown) {
        full.clear();
        for (const WorkspaceObject& card : m_model->allCards())
            full.append(Slot{.id = card.id});
    }
    Q_ASSERT(full.size() == m_slots.size());
    qsizetype cards = 0;
    for (qsizetype i = 0; i < m_slots.size(); ++i) {
        Q_ASSERT(full[i].header == m_slots[i].header && full[i].id == m_slots[i].id &&
                 full[i].title == m_slots[i].title);
        if (!m_slots[i].header) {
            ++cards;
            Q_ASSERT(rowOf(m_slots[i].id) == i);
        }
    }
    Q_ASSERT(m_slotOf.size() == cards);
    if (!m_asListShown && !m_slots.isEmpty() && m_slots.first().header)
        Q_ASSERT(m_notesRows + 1 == m_slots.size() || m_slots[m_notesRows + 1].header);
#endif
}

bool NotesCanvasView::moveChangedRows(const QSet<QUuid>& ids) {
    // Past this many, one read of every row costs less than moving them one by one.
    constexpr qsizetype kFew = 16;
    if (ids.size() > kFew || m_slots.isEmpty())
        return false;
    using Section = NotesPanelModel::RowSection;
    struct Change {
        QUuid id;
        int row = -1;
        Section was = Section::none;
        Section now = Section::none;
    };
    // The rows stand as: in list mode every card; else the project notes under their header, then
    // (under a header of their own only below notes) the document's cards.
    const bool notesHeader = !m_asListShown && m_slots.first().header;
    const bool documentHeader = notesHeader && m_slots.size() > m_notesRows + 1;
    const auto sectionAt = [&](int row) {
        return m_asListShown                       ? Section::all
               : notesHeader && row <= m_notesRows ? Section::projectNotes
                                                   : Section::document;
    };
    std::vector<Change> changes;
    changes.reserve(size_t(ids.size()));
    int notes = m_notesRows;
    qsizetype documents =
        m_asListShown ? 0 : m_slots.size() - (notesHeader ? m_notesRows + 1 : 0) - documentHeader;
    qsizetype all = m_asListShown ? m_slots.size() : 0;
    for (const QUuid& id : ids) {
        Change change{.id = id, .row = rowOf(id), .now = m_model->sectionOf(id)};
        if (change.row >= 0)
            change.was = sectionAt(change.row);
        if (change.was == change.now && change.was == Section::none)
            continue;
        for (const auto& [section, step] : {std::pair{change.was, -1}, {change.now, 1}}) {
            if (section == Section::projectNotes)
                notes += step;
            else if (section == Section::document)
                documents += step;
            else if (section == Section::all)
                all += step;
        }
        changes.push_back(change);
    }
    // A header or the empty state that comes or goes: every row is read again.
    if (m_asListShown ? all == 0
                      : notes + documents == 0 || (notes > 0) != notesHeader ||
                            (notes > 0 && documents > 0) != documentHeader)
        return false;
    if (changes.empty())
        return true;
    const int notesBefore = m_notesRows;
    const auto start = [&](Section section) {
        return section == Section::projectNotes              ? 1
               : section == Section::document && notesHeader ? m_notesRows + 2
                                                             : 0;
    };
    // Mostly one card edited that keeps its place: its row stays, to be measured again.
    if (changes.size() == 1 && changes.front().was == changes.front().now) {
        const Change& change = changes.front();
        const std::optional<QUuid> before =
            m_model->cardBefore(change.id, change.now, [](const QUuid&) { return false; });
        if ((before ? rowOf(*before) : start(change.now) - 1) == change.row - 1) {
            m_slots[change.row].heightFor = -1;
            markStale(change.row, change.row);
            checkRows();
            return true;
        }
    }
    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.row > b.row; });
    for (const Change& change : changes)
        if (change.row >= 0) {
            m_slots.remove(change.row);
            markStale(change.row, change.row);
            m_slotOf.remove(change.id);
            if (change.was == Section::projectNotes)
                --m_notesRows;
        }
    QSet<QUuid> unplaced;
    for (const Change& change : changes)
        if (change.now != Section::none)
            unplaced.insert(change.id);
    const auto isUnplaced = [&unplaced](const QUuid& id) {
        return unplaced.contains(id);
    };
    for (const Change& change : changes) {
        if (change.now == Section::none)
            continue;
        unplaced.remove(change.id);
        const std::optional<QUuid> before = m_model->cardBefore(change.id, change.now, isUnplaced);
        const int at = before ? rowOf(*before) + 1 : start(change.now);
        if (before && at == 0) {
            Q_ASSERT(false); // a card listed before it has no row
            return false;
        }
        m_slots.insert(at, Slot{.id = change.id});
        markStale(at, at);
        m_slotOf.insert(change.id, at);
        if (change.now == Section::projectNotes)
            ++m_notesRows;
    }
    // The document's header stands below the notes.
    if (documentHeader && m_notesRows != notesBefore)
        if (QLabel* header = m_headers.take(notesBefore + 1))
            m_headers.insert(m_notesRows + 1, header);
    checkRows();
    return true;
}

void NotesCanvasView::markStale(int from, int to) {
    m_staleFrom = std::min(m_staleFrom, from);
    m_staleTo = std::max(m_staleTo, to);
}

void NotesCanvasView::placeSlots() {
    const int width = m_content->width() - m_margins.left() - m_margins.right();
    if (width != m_placedWidth)
        markStale(0, int(m_slots.size()));
    m_placedWidth = width;
    // The rows built now, by place: measured; the others keep their height or take an estimate.
    std::vector<std::pair<int, QWidget*>> built;
    built.reserve(size_t(m_cards.size() + m_headers.size()));
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it)
        built.emplace_back(it.key(), it.value());
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        if (const int at = rowOf(it.key()); at >= 0)
            built.emplace_back(at, it.value());
    std::sort(built.begin(), built.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Only built and stale rows may have changed height. Rows before the first keep their places, and
    // once another row stands where it stood, so do all up to the next one that may have changed.
    const int count = int(m_slots.size());
    const int staleFrom = m_staleFrom;
    const int staleTo = m_staleTo;
    m_staleFrom = std::numeric_limits<int>::max();
    m_staleTo = -1;
    auto next = built.cbegin();
    const auto nextChanging = [&](int from) {
        while (next != built.cend() && next->first < from)
            ++next;
        int at = next != built.cend() ? next->first : count;
        if (staleTo >= from)
            at = std::min(at, std::max(from, staleFrom));
        return std::clamp(at, 0, count);
    };
    const auto below = [&](int row) {
        return row == 0 ? m_margins.top() : m_slots[row - 1].top + m_slots[row - 1].height + m_spacing;
    };
    int i = nextChanging(0);
    int y = below(i);
    for (; i < count; ++i) {
        Slot& slot = m_slots[i];
        QWidget* view = nullptr;
        while (next != built.cend() && next->first < i)
            ++next;
        if (next != built.cend() && next->first == i)
            view = next->second;
        if (!view && (i < staleFrom || i > staleTo) && slot.top == y) {
            i = nextChanging(i);
            if (i == count)
                return;
            y = below(i);
            --i;
            continue;
        }
        if (view) {
            slot.height = measure(view);
            slot.heightFor = slot.header ? -1 : width;
        } else if (slot.header || slot.heightFor != width) {
            slot.height = estimate(i);
            slot.heightFor = slot.header ? -1 : width;
        }
        slot.top = y;
        y += slot.height + m_spacing;
    }
    if (!m_slots.isEmpty())
        y -= m_spacing;
    m_content->setMinimumHeight(y + m_margins.bottom());
}

int NotesCanvasView::measure(QWidget* view) const {
    const int width = std::max(1, m_content->width() - m_margins.left() - m_margins.right());
    const int forWidth = view->hasHeightForWidth() ? view->heightForWidth(width) : -1;
    return std::max(
        {forWidth >= 0 ? forWidth : view->sizeHint().height(), view->minimumSizeHint().height(), 0});
}

bool NotesCanvasView::isPinned(QWidget* view) const {
    if (QWidget* focus = QApplication::focusWidget(); focus && view->isAncestorOf(focus))
        return true;
    if (auto* note = qobject_cast<NoteCard*>(view))
        return note->draft().hasPendingSave() || note->deleteConfirmation();
    if (auto* excerpt = qobject_cast<ExcerptCard*>(view))
        return excerpt->deleteConfirmation();
    if (auto* row = qobject_cast<CardRow*>(view))
        return row->draft().hasPendingSave() || row->deleteConfirmation();
    return false;
}

void NotesCanvasView::dropView(QWidget* view) {
    if (m_channel && m_publishing.contains(view))
        m_channel->withdraw(CardPointChannel::Publisher(view));
    m_publishing.remove(view);
    if (view == m_delivering) {
        // A row that asked for layout and turned out far from the screen: Qt is still delivering
        // that event to it, so it goes once the event is done.
        view->removeEventFilter(this);
        view->hide();
        view->deleteLater();
        return;
    }
    delete view;
}

QWidget* NotesCanvasView::buildView(int index) {
    const Slot& slot = m_slots[index];
    if (slot.header) {
        QLabel* header = sectionHeader(slot.title, palette(), m_content);
        header->setContentsMargins(0, slot.spaceAbove, 0, 0);
        m_headers.insert(index, header);
        return header;
    }
    const WorkspaceObject* listed = cardOf(slot);
    if (!listed)
        return nullptr;
    const WorkspaceObject& card = *listed;
    QWidget* view = nullptr;
    if (m_asListShown) {
        view = new CardRow(*m_model, card, m_model->linkingCommentId() == card.id, m_clock, m_content);
    } else if (card.kind == WorkspaceObjectKind::excerpt) {
        view = new ExcerptCard(*m_model, card, m_content);
    } else {
        NoteCard::Inputs inputs{.note = card, .currentDocumentId = m_model->documentId()};
        view = new NoteCard(*m_model, inputs, m_clock, m_content);
        updateView(view, card);
    }
    view->installEventFilter(this);
    m_cards.insert(card.id, view);
    return view;
}

void NotesCanvasView::updateView(QWidget* view, const WorkspaceObject& card) {
    if (auto* row = qobject_cast<CardRow*>(view)) {
        row->setCard(card, m_model->linkingCommentId() == card.id);
    } else if (auto* excerpt = qobject_cast<ExcerptCard*>(view)) {
        excerpt->setCard(card);
    } else if (auto* note = qobject_cast<NoteCard*>(view)) {
        note->setInputs({.note = card,
                         .isLinking = m_model->linkingCommentId() == card.id,
                         .isActive = m_model->focusCardId() == card.id,
                         .badgeNumber = m_model->badgeNumber(card.id),
                         .currentDocumentId = m_model->documentId(),
                         .documents = m_model->documents()});
    }
}

void NotesCanvasView::updateViews() {
    if (m_placing)
        return;
    const QScopedValueRollback placing(m_placing, true);
    // Cards whose kind no longer fits the mode, and cards no longer listed, go (handing back what
    // was typed in them); the others take their card as it stands now.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        const int index = rowOf(it.key());
        QWidget* view = it.value();
        const WorkspaceObject* card = index >= 0 ? cardOf(m_slots[index]) : nullptr;
        const bool fits = card && (m_asListShown ? qobject_cast<CardRow*>(view) != nullptr
                                   : card->kind == WorkspaceObjectKind::excerpt
                                       ? qobject_cast<ExcerptCard*>(view) != nullptr
                                       : qobject_cast<NoteCard*>(view) != nullptr);
        if (!fits) {
            dropView(view);
            it = m_cards.erase(it);
            continue;
        }
        updateView(view, *card);
        ++it;
    }
}

void NotesCanvasView::placeViews() {
    if (m_placing)
        return;
    m_placing = true;
    const int width = std::max(1, m_content->width() - m_margins.left() - m_margins.right());
    // Built rows are measured and the rows placed again until the band holds still: a built card
    // seldom matches its estimate, and that moves the rows below it.
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    for (int round = 0; round < 4; ++round) {
        const int top = bar->value() - kPublishMargin;
        const int bottom = bar->value() + m_scroll->viewport()->height() + kPublishMargin;
        bool changed = false;
        const auto first =
            std::lower_bound(m_slots.cbegin(), m_slots.cend(), top,
                             [](const Slot& slot, int y) { return slot.top + slot.height < y; });
        for (int i = int(first - m_slots.cbegin()); i < m_slots.size() && m_slots[i].top <= bottom; ++i) {
            Slot& slot = m_slots[i];
            QWidget* view = slot.header ? m_headers.value(i) : m_cards.value(slot.id);
            if (!view)
                view = buildView(i);
            if (!view)
                continue;
            const int height = measure(view);
            if (const WorkspaceObject* card = cardOf(slot))
                m_measured.insert(slot.id, Measured{*card, width, height});
            if (height != slot.height)
                changed = true;
        }
        if (!changed)
            break;
        placeSlots();
    }

    // Rows far from the visible area go, unless someone is at work in them.
    const int top = bar->value() - 2 * kPublishMargin;
    const int bottom = bar->value() + m_scroll->viewport()->height() + 2 * kPublishMargin;
    auto far = [&](const Slot& slot) {
        return slot.top + slot.height < top || slot.top > bottom;
    };
    for (auto it = m_headers.begin(); it != m_headers.end();) {
        if (far(m_slots[it.key()])) {
            delete it.value();
            it = m_headers.erase(it);
        } else {
            ++it;
        }
    }
    bool estimated = false;
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        Slot& slot = m_slots[rowOf(it.key())];
        if (far(slot) && !isPinned(it.value())) {
            // A card that took a new card and went far in the same refresh was measured before its
            // layout caught up: its row takes an estimate of the card as it is now.
            const auto measured = m_measured.constFind(it.key());
            const WorkspaceObject* card = cardOf(slot);
            if (card &&
                (measured == m_measured.cend() || measured->card != *card || measured->width != width)) {
                slot.heightFor = -1;
                markStale(int(&slot - m_slots.data()), int(&slot - m_slots.data()));
                estimated = true;
            }
            dropView(it.value());
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    if (estimated)
        placeSlots();
    auto place = [&](QWidget* view, const Slot& slot) {
        view->setGeometry(m_margins.left(), slot.top, width, slot.height);
        if (!view->isVisible())
            view->show();
    };
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it)
        place(it.value(), m_slots[it.key()]);
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        place(it.value(), m_slots[rowOf(it.key())]);
    m_placing = false;
}

QStringList NotesCanvasView::headerTitles() const {
    QStringList titles;
    for (const Slot& slot : m_slots)
        if (slot.header)
            titles.append(slot.title.toUpper());
    return titles;
}

QList<QUuid> NotesCanvasView::shownCardIds() const {
    QList<QUuid> ids;
    for (const Slot& slot : m_slots)
        if (!slot.header)
            ids.append(slot.id);
    return ids;
}

NoteCard* NotesCanvasView::noteCard(const QUuid& id) const {
    return qobject_cast<NoteCard*>(m_cards.value(id));
}
ExcerptCard* NotesCanvasView::excerptCard(const QUuid& id) const {
    return qobject_cast<ExcerptCard*>(m_cards.value(id));
}
CardRow* NotesCanvasView::cardRow(const QUuid& id) const {
    return qobject_cast<CardRow*>(m_cards.value(id));
}

void NotesCanvasView::scrollToCard(const QUuid& id) {
    const int index = rowOf(id);
    if (index < 0)
        return;
    m_scroll->verticalScrollBar()->setValue(m_slots[index].top);
    placeViews();
    // The card is built and measured now: it may stand a little off its estimate.
    m_scroll->verticalScrollBar()->setValue(m_slots[index].top);
}

void NotesCanvasView::withdrawAll() {
    if (m_channel) {
        CardPointChannel::Batch batch(*m_channel);
        for (QWidget* view : std::as_const(m_publishing))
            m_channel->withdraw(CardPointChannel::Publisher(view));
    }
    m_publishing.clear();
}

void NotesCanvasView::publishCardPoints() {
    if (!m_channel || m_asListShown || !isVisible() || !m_scroll->isVisible() || m_cards.isEmpty()) {
        withdrawAll();
        return;
    }
    const int top = m_scroll->verticalScrollBar()->value() - kPublishMargin;
    const int bottom =
        m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height() + kPublishMargin;
    QSet<QWidget*> publishing;
    CardPointChannel::Batch batch(*m_channel);
    const QPoint origin = pos() + m_content->mapTo(this, QPoint(0, 0));
    for (QWidget* view : std::as_const(m_cards)) {
        const QRect frame = view->geometry();
        if (frame.bottom() < top || frame.y() > bottom)
            continue;
        m_channel->publish(CardPointChannel::Publisher(view), idOf(view),
                           QPointF(origin.x() + frame.x(), origin.y() + frame.y() + frame.height() / 2.0));
        publishing.insert(view);
    }
    for (QWidget* view : std::as_const(m_publishing))
        if (!publishing.contains(view))
            m_channel->withdraw(CardPointChannel::Publisher(view));
    m_publishing = publishing;
}

bool NotesCanvasView::eventFilter(QObject* watched, QEvent* event) {
    const QScopedValueRollback delivering(m_delivering, watched);
    const auto type = event->type();
    if (watched == m_content && type == QEvent::Resize &&
        static_cast<QResizeEvent*>(event)->size().width() !=
            static_cast<QResizeEvent*>(event)->oldSize().width()) {
        // Every row's height follows the width.
        placeSlots();
        placeViews();
    } else if (watched == m_scroll->viewport() && type == QEvent::Resize) {
        // A taller view shows more rows.
        placeViews();
    } else if (watched != m_content && type == QEvent::LayoutRequest && !m_placing) {
        // A card grew or shrank (typing, a chip added): the rows below it move.
        placeSlots();
        placeViews();
    }
    if ((type == QEvent::Move || type == QEvent::Resize) && !m_asListShown && m_channel && !m_placing)
        publishCardPoints();
    return QWidget::eventFilter(watched, event);
}

void NotesCanvasView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    publishCardPoints();
}

void NotesCanvasView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    withdrawAll();
}

void NotesCanvasView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), NotesStyle::panelBackground(palette()));
}

void NotesCanvasView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    m_add->setColor(NotesStyle::accent(palette()));
    m_listAdd->setColor(AdaptiveColor::label(palette()));
    refresh();
}
