#include "NotesCanvasView.h"

#include "CapsuleButton.h"
#include "CardRow.h"
#include "ExcerptCard.h"
#include "NoteCard.h"
#include "NotesStyle.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/SegmentedPicker.h"
#include "workspace/WorkspaceController.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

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

NotesCanvasView::NotesCanvasView(std::shared_ptr<WorkspaceController> workspace, NotesPanelCallbacks callbacks,
                                 std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_model(std::make_unique<NotesPanelModel>(std::move(workspace), std::move(callbacks))),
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
    m_listAdd = new PictogramButton(QStringLiteral("note.text.badge.plus"), 20, AdaptiveColor::label(palette()),
                                    QStringLiteral("Add a note on this page"), m_listHeader);
    listHeader->addWidget(m_listAdd, 0, Qt::AlignLeft);
    column->addWidget(m_listHeader);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_rows = new QVBoxLayout(m_content);
    m_rows->setSpacing(12);
    m_rows->setAlignment(Qt::AlignTop);
    m_scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false); // setWidget() turned it on
    m_content->installEventFilter(this);
    column->addWidget(m_scroll, 1);

    m_empty = new ContentUnavailableView(QString(), QString(), QString(), this);
    column->addWidget(m_empty, 1);

    connect(m_picker, &SegmentedPicker::currentChanged, this,
            [this](int index) { m_model->setFilter(kFilters[std::clamp(index, 0, 2)]); });
    connect(m_add, &QAbstractButton::clicked, m_model.get(), &NotesPanelModel::addPageNote);
    connect(m_listAdd, &QAbstractButton::clicked, m_model.get(), &NotesPanelModel::addPageNote);
    connect(m_model.get(), &NotesPanelModel::changed, this, &NotesCanvasView::refresh);
    connect(m_model.get(), &NotesPanelModel::followPage, this, &NotesCanvasView::scrollToCard);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &NotesCanvasView::publishCardPoints);
    refresh();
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
        m_asListShown = asList;
    }
    m_header->setVisible(!asList);
    m_listHeader->setVisible(asList);
    m_picker->setCurrentIndex(int(std::find(std::begin(kFilters), std::end(kFilters), m_model->filter()) -
                                  std::begin(kFilters)));
    if (asList) {
        m_rows->setContentsMargins(16, 0, 16, 24);
        refreshList();
    } else {
        m_rows->setContentsMargins(14, 12, 14, 12);
        refreshCards();
    }
}

void NotesCanvasView::clearRows() {
    for (QLabel* header : std::as_const(m_headers))
        delete header;
    m_headers.clear();
    for (QWidget* view : std::as_const(m_order))
        delete view;
    m_order.clear();
    m_cards.clear();
    m_publishing.clear();
}

void NotesCanvasView::refreshCards() {
    const QList<NotesSectionRow> rows = m_model->sectionRows();
    const bool empty = rows.isEmpty();
    if (empty) {
        const NotesPanelRules::EmptyState state = NotesPanelRules::emptyState(m_model->filter());
        m_empty->setSystemImage(state.systemImage);
        m_empty->setTexts(state.title, state.description);
    }
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);

    const QHash<QUuid, int> badges = m_model->badgeNumbers();
    QHash<QUuid, QWidget*> kept;
    QList<QWidget*> order;
    QList<QWidget*> layoutItems;
    // The layout is taken apart first and put together once, so that no card's change runs a pass
    // over every row.
    m_content->setUpdatesEnabled(false);
    m_rows->setEnabled(false);
    while (QLayoutItem* item = m_rows->takeAt(0))
        delete item;
    for (QLabel* header : std::as_const(m_headers))
        delete header;
    m_headers.clear();
    for (const NotesSectionRow& row : rows) {
        if (row.kind == NotesSectionRow::Kind::Header) {
            QLabel* header = sectionHeader(row.title, palette(), m_content);
            header->setContentsMargins(0, int(row.spaceAbove), 0, 0);
            m_headers.append(header);
            layoutItems.append(header);
            continue;
        }
        const WorkspaceObject& card = row.card;
        QWidget* view = m_cards.take(card.id);
        if (card.kind == WorkspaceObjectKind::excerpt) {
            auto* excerpt = qobject_cast<ExcerptCard*>(view);
            if (!excerpt) {
                delete view;
                excerpt = new ExcerptCard(*m_model, card, m_content);
                excerpt->installEventFilter(this);
            }
            excerpt->setCard(card);
            view = excerpt;
        } else {
            NoteCard::Inputs inputs{.note = card,
                                    .isLinking = m_model->linkingCommentId() == card.id,
                                    .isActive = m_model->focusCardId() == card.id,
                                    .badgeNumber = badges.contains(card.id) ? std::optional(badges.value(card.id))
                                                                            : std::nullopt,
                                    .currentDocumentId = m_model->documentId(),
                                    .documents = m_model->documents()};
            auto* note = qobject_cast<NoteCard*>(view);
            if (!note) {
                delete view;
                note = new NoteCard(*m_model, inputs, m_clock, m_content);
                note->installEventFilter(this);
            } else {
                note->setInputs(inputs);
            }
            view = note;
        }
        kept.insert(card.id, view);
        order.append(view);
        layoutItems.append(view);
    }
    // Cards no longer listed go (handing back what was typed in them).
    for (QWidget* gone : std::as_const(m_cards)) {
        if (m_channel)
            m_channel->withdraw(CardPointChannel::Publisher(gone));
        m_publishing.remove(gone);
        delete gone;
    }
    m_cards = kept;
    m_order = order;
    for (QWidget* item : std::as_const(layoutItems)) {
        m_rows->addWidget(item);
        item->show();
    }
    m_rows->setEnabled(true);
    m_rows->activate();
    m_content->setUpdatesEnabled(true);
    publishCardPoints();
}

void NotesCanvasView::refreshList() {
    const QList<WorkspaceObject>& cards = m_model->allCards();
    const bool empty = cards.isEmpty();
    if (empty) {
        const NotesPanelRules::EmptyState state = NotesPanelRules::listEmptyState();
        m_empty->setSystemImage(state.systemImage);
        m_empty->setTexts(state.title, state.description);
    }
    m_empty->setVisible(empty);
    m_scroll->setVisible(true);

    QHash<QUuid, QWidget*> kept;
    QList<QWidget*> order;
    m_rows->setEnabled(false);
    while (QLayoutItem* item = m_rows->takeAt(0))
        delete item;
    for (const WorkspaceObject& card : cards) {
        const bool linking = m_model->linkingCommentId() == card.id;
        auto* row = qobject_cast<CardRow*>(m_cards.take(card.id));
        if (!row)
            row = new CardRow(*m_model, card, linking, m_clock, m_content);
        else
            row->setCard(card, linking);
        kept.insert(card.id, row);
        order.append(row);
    }
    for (QWidget* gone : std::as_const(m_cards))
        delete gone;
    m_cards = kept;
    m_order = order;
    for (QWidget* row : std::as_const(order)) {
        m_rows->addWidget(row);
        row->show();
    }
    m_rows->setEnabled(true);
    m_rows->activate();
}

QStringList NotesCanvasView::headerTitles() const {
    QStringList titles;
    for (const QLabel* header : m_headers)
        titles.append(header->text());
    return titles;
}

QList<QUuid> NotesCanvasView::shownCardIds() const {
    QList<QUuid> ids;
    for (QWidget* view : m_order)
        ids.append(idOf(view));
    return ids;
}

NoteCard* NotesCanvasView::noteCard(const QUuid& id) const { return qobject_cast<NoteCard*>(m_cards.value(id)); }
ExcerptCard* NotesCanvasView::excerptCard(const QUuid& id) const {
    return qobject_cast<ExcerptCard*>(m_cards.value(id));
}
CardRow* NotesCanvasView::cardRow(const QUuid& id) const { return qobject_cast<CardRow*>(m_cards.value(id)); }

void NotesCanvasView::scrollToCard(const QUuid& id) {
    if (QWidget* view = m_cards.value(id))
        m_scroll->verticalScrollBar()->setValue(view->y());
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
    if (!m_channel || m_asListShown || !isVisible() || !m_scroll->isVisible() || m_order.isEmpty()) {
        withdrawAll();
        return;
    }
    const int top = m_scroll->verticalScrollBar()->value() - kPublishMargin;
    const int bottom = m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height() + kPublishMargin;
    // The cards stand in order from the top: search for the first one reaching into the band.
    const auto first = std::lower_bound(m_order.cbegin(), m_order.cend(), top,
                                        [](QWidget* view, int y) { return view->geometry().bottom() < y; });
    QSet<QWidget*> publishing;
    CardPointChannel::Batch batch(*m_channel);
    const QPoint origin = pos() + m_content->mapTo(this, QPoint(0, 0));
    for (auto it = first; it != m_order.cend() && (*it)->y() <= bottom; ++it) {
        QWidget* view = *it;
        const QRect frame = view->geometry();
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
    const auto type = event->type();
    if ((type == QEvent::Move || type == QEvent::Resize) && !m_asListShown && m_channel && m_rows->isEnabled())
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
