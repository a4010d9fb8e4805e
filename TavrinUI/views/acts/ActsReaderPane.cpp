/*
 * Shows the Act chosen on the Acts screen. A stack switches between a loading spinner, a prompt to
 * pick an Act, and the Act itself: a header, a hideable index column with its in-Act filter, and a
 * section area with a tool bar and text. Controls write through the shared ActsScreenState or its
 * controller. Changes come back through their signals to five refresh methods, each rereading what
 * it shows in full. The constructor builds the pages, connects the signals, then calls every
 * refresh once so the first paint already matches the state.
 */
#include "ActsReaderPane.h"

#include "ActsIndexList.h"
#include "ActsSectionText.h"
#include "ActsStyle.h"
#include "acts/ActsScreenState.h"
#include "acts/ActsTexts.h"
#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"
#include "icons/SystemIcons.h"
#include "text/PlainText.h"
#include "widgets/ActivitySpinner.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/FlatButton.h"
#include "widgets/ToneLabel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

namespace {

// The rounded field behind the in-Act filter.
class FilterCapsule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Fills a rounded rectangle with a 7-pixel radius in the tertiary fill. The children paint
    // over it, the line edit with a transparent base.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 7, 7);
        painter.fillPath(shape, ActsStyle::tertiaryFill(palette()));
    }
};

// Renders the symbol at the parent's device pixel ratio so it stays sharp on high-density screens.
// The caller places the label in a layout.
QLabel* pictogram(const QString& name, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(SystemIcons::tinted(name, size, color, parent->devicePixelRatioF()));
    return label;
}

// The section's tool bar, which fits its buttons to its width after every resize.
class SectionBar : public QWidget {
public:
    SectionBar(std::function<void()> fit, QWidget* parent) : QWidget(parent), m_fit(std::move(fit)) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // Runs after the base resize, so the callback sees the new width.
        m_fit();
    }

private:
    std::function<void()> m_fit;
};

// A plain button in the accent text colour, with its symbol one point larger than the text style
// and 4 pixels from the text. For example, a 12-point style gets a 13-point symbol.
FlatButton* tintedLabelButton(const QString& title, const QString& image, TextStyle style, QWidget* parent) {
    FlatButton::Look look =
        FlatButton::plain(AdaptiveColor::accentText(parent->palette()), textStyleFont(style));
    look.iconSize = int(textStyleDesignPoints(style)) + 1;
    look.iconSpacing = 4;
    auto* button = new FlatButton(title, look, parent);
    button->setPictogram(image);
    button->setAccessibleName(title); // the text may give way to the symbol alone
    return button;
}

} // namespace

ActsReaderPane::ActsReaderPane(ActsScreenState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    // refresh sets pages by casting Page values to indexes, so the order of the three addWidget
    // calls below must follow that enumeration.
    m_pages = new QStackedLayout(this);

    auto* loading = new QWidget(this);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new ActivitySpinner(20, loading), 0, Qt::AlignHCenter);
    auto* loadingLabel =
        new ToneLabel(QStringLiteral("Loading the Act…"), ToneLabel::Tone::Secondary, loading);
    loadingLabel->setFont(textStyleFont(TextStyle::Callout));
    loadingLayout->addWidget(loadingLabel, 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    m_pages->addWidget(loading);

    auto* noAct =
        new ContentUnavailableView(QStringLiteral("doc.text"), QStringLiteral("Select an Act"),
                                   QStringLiteral("Pick a result to read its provisions here."), this);
    m_pages->addWidget(noAct);
    // buildAct creates m_indexColumn, m_indexDivider and the other widgets, so it must run before
    // the connections and visibility calls below use them.
    m_pages->addWidget(buildAct());

    ActsController& controller = m_state.controller();
    // Each refresh is tied to every signal that can change what it reads. For example,
    // selectedChanged reaches refresh, refreshHeader and refreshSection, because a new Act changes
    // the page, the header and the shown section.
    for (auto signal : {&ActsController::loadingActChanged, &ActsController::selectedChanged})
        connect(&controller, signal, this, &ActsReaderPane::refresh);
    for (auto signal :
         {&ActsController::selectedChanged, &ActsController::detailChanged, &ActsController::sectionsChanged})
        connect(&controller, signal, this, &ActsReaderPane::refreshHeader);
    for (auto signal : {&ActsController::withinQueryChanged, &ActsController::filteredSectionsChanged})
        connect(&controller, signal, this, &ActsReaderPane::refreshFilter);
    for (auto signal : {&ActsController::currentSectionChanged, &ActsController::sectionsChanged,
                        &ActsController::actFailureChanged, &ActsController::selectedChanged,
                        &ActsController::detailChanged})
        connect(&controller, signal, this, &ActsReaderPane::refreshSection);
    for (auto signal : {&ActsController::currentSectionChanged, &ActsController::sectionsChanged})
        connect(&controller, signal, this, &ActsReaderPane::refreshToolbar);
    // Showing or hiding the index changes the tool bar's icon and tooltip, and shows or hides the
    // column and its divider together.
    connect(&m_state, &ActsScreenState::showIndexChanged, this, [this] {
        refreshToolbar();
        m_indexColumn->setVisible(m_state.showIndex());
        m_indexDivider->setVisible(m_state.showIndex());
    });
    connect(&m_state, &ActsScreenState::savingChanged, this, &ActsReaderPane::refreshToolbar);
    // Set directly here because the connected signals fire only on later changes.
    m_indexColumn->setVisible(m_state.showIndex());
    m_indexDivider->setVisible(m_state.showIndex());
    refresh();
    refreshHeader();
    refreshFilter();
    refreshSection();
    refreshToolbar();
}

QWidget* ActsReaderPane::buildAct() {
    auto* act = new QWidget(this);
    auto* layout = new QVBoxLayout(act);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The header block.
    auto* header = new ActsStyle::Backdrop(ActsStyle::Backdrop::Fill::SecondaryBackground, act);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(30, 18, 30, 14);
    headerLayout->setSpacing(8);
    auto* badgeRow = new QHBoxLayout;
    badgeRow->setSpacing(8);
    m_badge = new ActsStyle::Badge(header);
    badgeRow->addWidget(m_badge);
    badgeRow->addStretch(1);
    // Copies the citation of the whole Act, unlike the section tool bar's copy buttons.
    m_copyActCitation = tintedLabelButton(QStringLiteral("Copy citation"), QStringLiteral("quote.opening"),
                                          TextStyle::Footnote, header);
    connect(m_copyActCitation, &QAbstractButton::clicked, this, [this] { m_state.copyActCitation(); });
    badgeRow->addWidget(m_copyActCitation);
    headerLayout->addLayout(badgeRow);
    m_title = new ToneLabel({}, ToneLabel::Tone::Primary, header);
    m_title->setFont(designFont(22, QFont::Bold));
    m_title->setWordWrap(true);
    headerLayout->addWidget(m_title);
    m_facts = new ToneLabel({}, ToneLabel::Tone::Secondary, header);
    m_facts->setFont(textStyleFont(TextStyle::Footnote));
    m_facts->setWordWrap(true);
    headerLayout->addWidget(m_facts);
    layout->addWidget(header);
    layout->addWidget(new ActsStyle::Divider(Qt::Horizontal, act));

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    layout->addLayout(body, 1);

    // The index column.
    m_indexColumn = new ActsStyle::Backdrop(ActsStyle::Backdrop::Fill::SecondaryBackground, act);
    // A fixed width, while the section area is added with stretch 1, so only the section area
    // grows or shrinks with the window.
    m_indexColumn->setFixedWidth(230);
    auto* column = new QVBoxLayout(m_indexColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* capsule = new FilterCapsule(m_indexColumn);
    auto* field = new QHBoxLayout(capsule);
    field->setContentsMargins(10, 7, 10, 7);
    field->setSpacing(6);
    field->addWidget(
        pictogram(QStringLiteral("magnifyingglass"), 12, AdaptiveColor::secondaryLabel(palette()), capsule));
    m_filter = new QLineEdit(capsule);
    m_filter->setPlaceholderText(QStringLiteral("Search in this Act"));
    m_filter->setFont(designFont(12));
    m_filter->setFrame(false);
    {
        // A transparent base lets the capsule's rounded fill show through the frameless line edit.
        QPalette clear = m_filter->palette();
        clear.setColor(QPalette::Base, Qt::transparent);
        m_filter->setPalette(clear);
    }
    field->addWidget(m_filter, 1);
    m_clearFilter = new QToolButton(capsule);
    m_clearFilter->setAutoRaise(true);
    m_clearFilter->setIcon(
        QIcon(SystemIcons::tinted(QStringLiteral("xmark.circle.fill"), 11,
                                  AdaptiveColor::tertiaryLabel(palette()), devicePixelRatioF())));
    m_clearFilter->setIconSize(QSize(11, 11));
    m_clearFilter->setCursor(Qt::PointingHandCursor);
    field->addWidget(m_clearFilter);
    auto* capsuleBox = new QVBoxLayout;
    capsuleBox->setContentsMargins(10, 10, 10, 8);
    capsuleBox->addWidget(capsule);
    column->addLayout(capsuleBox);
    // refreshFilter hides the match-count row unless a filter query is set.
    m_matchRow = new QWidget(m_indexColumn);
    auto* matchLayout = new QHBoxLayout(m_matchRow);
    matchLayout->setContentsMargins(14, 0, 14, 6);
    m_matchCount = new ToneLabel({}, ToneLabel::Tone::Secondary, m_matchRow);
    m_matchCount->setFont(textStyleFont(TextStyle::Caption2));
    matchLayout->addWidget(m_matchCount);
    matchLayout->addStretch(1);
    column->addWidget(m_matchRow);
    // The model reads the controller directly and follows its signals, so the pane never pushes
    // rows into it.
    m_indexModel = new ActsIndexModel(m_state.controller(), this);
    m_index = new ActsIndexView(m_indexModel, m_indexColumn);
    column->addWidget(m_index, 1);
    body->addWidget(m_indexColumn);
    m_indexDivider = new ActsStyle::Divider(Qt::Vertical, act);
    body->addWidget(m_indexDivider);

    // textEdited fires only on user edits, not on setText, so refreshFilter writing the
    // controller's query back into the field does not call setWithinQuery again.
    connect(m_filter, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_state.controller().setWithinQuery(text); });
    // Clearing goes through the state, not the field; the field is updated only by refreshFilter
    // from the controller's query.
    connect(m_clearFilter, &QToolButton::clicked, this, [this] { m_state.clearFilter(); });
    connect(m_index, &ActsIndexView::sectionChosen, this,
            [this](const ActSection& section) { m_state.selectSection(section); });

    // The section area.
    auto* area = new QWidget(act);
    // The section area's pages are the notice at index 0 and the tool bar with text at index 1,
    // the order refreshSection and sectionPage cast through SectionPage.
    m_sectionPages = new QStackedLayout(area);
    m_unavailable = new ContentUnavailableView(QStringLiteral("doc.text"), QString(), QString(), area);
    m_sectionPages->addWidget(m_unavailable);
    auto* sectionView = new QWidget(area);
    auto* sectionLayout = new QVBoxLayout(sectionView);
    sectionLayout->setContentsMargins(0, 0, 0, 0);
    sectionLayout->setSpacing(0);
    sectionLayout->addWidget(buildToolbar(sectionView));
    sectionLayout->addWidget(new ActsStyle::Divider(Qt::Horizontal, sectionView));
    m_text = new ActsSectionText(sectionView);
    sectionLayout->addWidget(m_text, 1);
    m_sectionPages->addWidget(sectionView);
    body->addWidget(area, 1);
    return act;
}

// The shared look of the tool bar's icon buttons: auto-raised, 16-pixel icons, a pointing-hand
// cursor, and the tooltip passed through PlainText::toolTip. The caller sets the icon.
QToolButton* ActsReaderPane::iconButton(const QString& tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(PlainText::toolTip(tooltip));
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QWidget* ActsReaderPane::buildToolbar(QWidget* parent) {
    // The bar calls fitToolbarLabels after each resize. fitToolbarLabels returns early until the
    // copy button and the bar's layout exist.
    auto* bar = new SectionBar([this] { fitToolbarLabels(); }, parent);
    m_toolbar = bar;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(10);
    const QColor accent = ActsStyle::accent(palette());

    // Built with no tooltip or icon; refreshToolbar sets both from showIndex.
    m_indexButton = iconButton({}, bar);
    connect(m_indexButton, &QToolButton::clicked, this, [this] { m_state.toggleIndex(); });
    row->addWidget(m_indexButton);
    m_position = new ToneLabel({}, ToneLabel::Tone::Secondary, bar);
    m_position->setFont(textStyleFont(TextStyle::Caption));
    row->addWidget(m_position);
    row->addSpacing(8);
    row->addStretch(1);

    const QColor label = AdaptiveColor::label(palette());
    m_previous = iconButton(QStringLiteral("Previous section"), bar);
    m_previous->setIcon(
        QIcon(SystemIcons::tinted(QStringLiteral("chevron.up"), 16, label, devicePixelRatioF())));
    // Steps one section either way. refreshToolbar disables each arrow when controller.canStep
    // rules the step out.
    connect(m_previous, &QToolButton::clicked, this, [this] { m_state.stepSection(-1); });
    row->addWidget(m_previous);
    m_next = iconButton(QStringLiteral("Next section"), bar);
    m_next->setIcon(
        QIcon(SystemIcons::tinted(QStringLiteral("chevron.down"), 16, label, devicePixelRatioF())));
    connect(m_next, &QToolButton::clicked, this, [this] { m_state.stepSection(1); });
    row->addWidget(m_next);

    m_copyText =
        tintedLabelButton(QStringLiteral("Copy text"), QStringLiteral("doc.on.doc"), TextStyle::Caption, bar);
    m_copyText->setToolTip(QStringLiteral("Copy this section's text with its citation"));
    connect(m_copyText, &QAbstractButton::clicked, this, [this] { m_state.copySectionText(); });
    row->addWidget(m_copyText);
    m_copyCitation = iconButton(QStringLiteral("Copy just the citation"), bar);
    m_copyCitation->setIcon(
        QIcon(SystemIcons::tinted(QStringLiteral("quote.opening"), 16, accent, devicePixelRatioF())));
    connect(m_copyCitation, &QToolButton::clicked, this, [this] { m_state.copySectionCitation(); });
    row->addWidget(m_copyCitation);

    // The spinner and save button are built only when the state has a save action. refreshToolbar
    // and fitToolbarLabels touch them only when m_save is set.
    if (m_state.hasSaveAction()) {
        m_saveSpinner = new ActivitySpinner(12, bar);
        row->addWidget(m_saveSpinner);
        m_save = tintedLabelButton(QStringLiteral("Save to project"), QStringLiteral("tray.and.arrow.down"),
                                   TextStyle::Caption, bar);
        m_save->setToolTip(QStringLiteral("Save this provision into the project as a file"));
        connect(m_save, &QAbstractButton::clicked, this, [this] { m_state.saveToProject(); });
        row->addWidget(m_save);
    }
    return bar;
}

ActsReaderPane::Page ActsReaderPane::page() const {
    return Page(m_pages->currentIndex());
}

ActsReaderPane::SectionPage ActsReaderPane::sectionPage() const {
    return SectionPage(m_sectionPages->currentIndex());
}

// Loading takes precedence: while an Act loads, the spinner shows even if one is selected. Without
// a selection, the pick-an-Act prompt shows.
void ActsReaderPane::refresh() {
    const ActsController& controller = m_state.controller();
    if (controller.loadingAct())
        m_pages->setCurrentIndex(int(Page::Loading));
    else if (!controller.selected())
        m_pages->setCurrentIndex(int(Page::NoAct));
    else
        m_pages->setCurrentIndex(int(Page::Act));
}

void ActsReaderPane::refreshHeader() {
    const ActsController& controller = m_state.controller();
    const auto& hit = controller.selected();
    // Without a selection the header keeps its old texts. It sits on the Act page, which refresh
    // hides in that case.
    if (!hit)
        return;
    m_badge->setLabel(hit->jurisdictionLabel());
    m_title->setText(ActsTexts::actTitle(*hit, controller.detail()));
    const QString facts = ActsTexts::actMetaLine(*hit, controller.detail(), controller.sections().size());
    m_facts->setText(facts);
    m_facts->setVisible(!facts.isEmpty());
}

void ActsReaderPane::refreshFilter() {
    const ActsController& controller = m_state.controller();
    // Writes the query back only when it differs, so typing keeps its cursor position. A query
    // cleared through the state still empties the field.
    if (m_filter->text() != controller.withinQuery())
        m_filter->setText(controller.withinQuery());
    const bool filtering = !controller.withinQuery().isEmpty();
    m_clearFilter->setVisible(filtering);
    m_matchRow->setVisible(filtering);
    // The count is set even while its row is hidden, so it is current as soon as a filter appears.
    m_matchCount->setText(ActsTexts::matchCountText(controller.filteredSections().size()));
}

void ActsReaderPane::refreshSection() {
    const ActsController& controller = m_state.controller();
    // shownSection is empty after a failed load or for an Act without text. A failure message
    // takes precedence over the no-text notice.
    const auto section = controller.shownSection();
    if (!section) {
        if (const auto& failure = controller.actFailure())
            m_unavailable->setTexts(QStringLiteral("Couldn't load this Act"), *failure);
        else
            m_unavailable->setTexts(QStringLiteral("No text available for this Act"));
        m_sectionPages->setCurrentIndex(int(SectionPage::Unavailable));
        // The text view is cleared too, so it does not keep the previous section behind the
        // notice.
        m_text->clearSection();
        return;
    }
    m_sectionPages->setCurrentIndex(int(SectionPage::Section));
    m_text->showSection(*section);
}

void ActsReaderPane::refreshToolbar() {
    const ActsController& controller = m_state.controller();
    const bool shown = m_state.showIndex();
    m_indexButton->setToolTip(shown ? QStringLiteral("Hide the Act's index")
                                    : QStringLiteral("Show the Act's index"));
    m_indexButton->setIcon(
        QIcon(SystemIcons::tinted(shown ? QStringLiteral("sidebar.left") : QStringLiteral("sidebar.leading"),
                                  16, ActsStyle::accent(palette()), devicePixelRatioF())));
    const auto section = controller.currentSection();
    // Passes no position when there is no current section or the controller gives none, along with
    // the total section count.
    m_position->setText(ActsTexts::positionText(section ? controller.positionOf(*section) : std::nullopt,
                                                controller.sections().size()));
    m_previous->setEnabled(controller.canStep(-1));
    m_next->setEnabled(controller.canStep(1));
    if (m_save) {
        m_save->setVisible(!m_state.saving());
        m_save->setEnabled(!m_state.saving());
        m_saveSpinner->setVisible(m_state.saving());
    }
    // Refits the labels because showing the save spinner instead of the button changes the bar's
    // minimum width.
    fitToolbarLabels();
}

void ActsReaderPane::fitToolbarLabels() {
    // Where the bar is too narrow for "Copy text" and "Save to project" (a small window), they show
    // their symbols alone; their names stay in the tooltips and for screen readers.
    if (!m_toolbar || !m_copyText || !m_toolbar->layout())
        return;
    QList<FlatButton*> labelled{m_copyText};
    if (m_save)
        labelled.append(m_save);
    // Labels count as shown while the copy button has text. When hidden, the layout's minimum
    // width lacks them, so their text widths are added back to judge whether they would fit.
    const bool shown = !m_copyText->text().isEmpty();
    int labels = 0;
    for (FlatButton* button : labelled)
        labels += QFontMetrics(button->look().font).horizontalAdvance(button->accessibleName());
    // For example: bar 600 wide, minimum with symbols only 480, labels 140. Then 620 is needed, so
    // the labels stay hidden; at a width of 620 they return. While the labels are shown, the
    // minimum already includes them.
    const int needed = m_toolbar->layout()->minimumSize().width() + (shown ? 0 : labels);
    const bool fits = m_toolbar->width() >= needed;
    // Returns when the shown state already matches, so the texts are not reset on every resize.
    if (fits == shown)
        return;
    for (FlatButton* button : labelled)
        button->setText(fits ? button->accessibleName() : QString());
}

QString ActsReaderPane::headerTitle() const {
    return m_title->text();
}

QString ActsReaderPane::headerFacts() const {
    return m_facts->text();
}

QString ActsReaderPane::badgeText() const {
    return m_badge->text();
}

QString ActsReaderPane::positionText() const {
    return m_position->text();
}

QString ActsReaderPane::shownSectionText() const {
    // Empty while the unavailable notice shows, whatever the text view last held.
    return sectionPage() == SectionPage::Section ? m_text->shownText() : QString();
}

bool ActsReaderPane::sectionTextComplete() const {
    return m_text->isComplete();
}

QString ActsReaderPane::matchCountText() const {
    // Empty while the match row is hidden, which is while no filter query is set.
    return m_matchRow->isHidden() ? QString() : m_matchCount->text();
}

bool ActsReaderPane::indexShown() const {
    // isHidden reads the column's own flag, so this follows showIndex even while the pane itself
    // is not on screen.
    return !m_indexColumn->isHidden();
}
