/*
 * A modal dialog that asks the user to confirm deleting their account, built from rounded sections
 * on a grouped background inside a scroll area. All state (summary, loading, typed text, deleting,
 * error message) lives in the DeleteAccountController. The view passes it each text change and
 * Delete click, and on its change signals either rebuilds the summary section (refreshSummary) or
 * updates buttons, spinner and error (refreshState). The summary load starts on the first show
 * only. While a deletion runs, Cancel, closing and reject are all refused; on accountDeleted the
 * dialog accepts and then calls the onDeleted callback.
 */
#include "DeleteAccountView.h"

#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"
#include "icons/SystemIcons.h"
#include "widgets/ActivitySpinner.h"
#include "widgets/FlatButton.h"
#include "widgets/ToneLabel.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QValidator>

namespace {

constexpr int kSheetWidth = 540;
constexpr int kSheetHeight = 660;
// Used both for the form's side margins and for the section headers' own side margins.
constexpr int kSectionInset = 20;

// The grouped background behind the sections.
class GroupedBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        // Fills the whole widget with the palette's grouped colour, read on every paint so it
        // follows palette changes.
        QPainter(this).fillRect(rect(), AdaptiveColor::groupedBackground(palette()));
    }
};

// One rounded section of the form.
class Section : public QWidget {
public:
    explicit Section(QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 11, 16, 11);
        layout->setSpacing(8);
    }
    // The cast relies on the constructor having installed a QVBoxLayout; giving a Section a
    // different layout would break every caller of content().
    QVBoxLayout* content() const { return static_cast<QVBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Only the rounded path is filled, so the 10-pixel corners show the grouped background
        // behind the section.
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, AdaptiveColor::groupedSectionBackground(palette()));
    }
};

// A 1-point separator between the rows of a section.
class RowSeparator : public QWidget {
public:
    // The fixed height makes the section's layout give the separator exactly one pixel, whatever
    // the row spacing.
    explicit RowSeparator(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), AdaptiveColor::separator(palette()));
    }
};

// Typing in the confirmation field gives capitals, as the platform's all-characters
// capitalisation does.
class CapitalsValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Uppercases the text in place and moves the cursor by the change in length, for mappings
    // where the capital form is longer; for "ab" with the cursor at 2 the result is "AB" with the
    // cursor still at 2.
    State validate(QString& input, int& position) const override {
        const QString upper = input.toUpper();
        if (upper != input) {
            position += int(upper.size() - input.size());
            input = upper;
        }
        // Acceptable in every case, so no keystroke is refused; this validator does not decide
        // whether the text is the word DELETE.
        return Acceptable;
    }
};

QWidget* sectionHeader(const QString& text, QWidget* parent) {
    auto* label = new ToneLabel(text, ToneLabel::Tone::Secondary, parent);
    label->setFont(textStyleFont(TextStyle::Footnote));
    // Inset on both sides, 14 pixels above and 6 below, so the header sits closer to the section
    // it labels than to the one before.
    label->setContentsMargins(kSectionInset, 14, kSectionInset, 6);
    return label;
}

ToneLabel* footnote(const QString& text, QWidget* parent) {
    auto* label = new ToneLabel(text, ToneLabel::Tone::Secondary, parent);
    label->setFont(textStyleFont(TextStyle::Footnote));
    label->setWordWrap(true);
    return label;
}

QColor red(const QWidget* widget) {
    return AdaptiveColor::systemRed(widget->palette());
}

void clearLayout(QLayout* layout) {
    // Takes items from the front until the layout is empty, so every row is removed whatever its
    // kind.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater frees the widget only on a later event-loop turn, so it is hidden now to
            // keep it from being drawn in the meantime.
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* child = item->layout())
            clearLayout(child);
        // Deletes only the layout item (for nested layouts, the layout itself after it has been
        // emptied); widgets go through deleteLater above.
        delete item;
    }
}

} // namespace

DeleteAccountView::DeleteAccountView(std::optional<BackendContext> backend, std::function<void()> onDeleted,
                                     QWidget* parent)
    : QDialog(parent), m_controller(new DeleteAccountController(std::move(backend), this)),
      m_onDeleted(std::move(onDeleted)) {
    setWindowTitle(QStringLiteral("Delete Account"));
    setModal(true);
    resize(kSheetWidth, kSheetHeight);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The top bar: "Cancel" on the leading side, the title centred.
    auto* bar = new QWidget(this);
    bar->setFixedHeight(52);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 0, 12, 0);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), bar);
    m_cancel->setFlat(true);
    m_cancel->setAutoDefault(false);
    m_cancel->setFont(textStyleFont(TextStyle::Body));
    m_cancel->setCursor(Qt::PointingHandCursor);
    auto* title = new ToneLabel(QStringLiteral("Delete Account"), ToneLabel::Tone::Primary, bar);
    title->setFont(textStyleFont(TextStyle::Headline));
    title->setAlignment(Qt::AlignCenter);
    barLayout->addWidget(m_cancel, 1, Qt::AlignLeft);
    barLayout->addWidget(title, 0, Qt::AlignCenter);
    // Cancel's stretch and this trailing stretch are both 1, so the title keeps a centred position
    // between two equal halves.
    barLayout->addStretch(1);
    outer->addWidget(bar);

    // Created without a parent; setWidget below hands it to the scroll area.
    auto* page = new GroupedBackground;
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page is resized to the viewport's width, so rows wrap instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);
    auto* form = new QVBoxLayout(page);
    form->setContentsMargins(kSectionInset, 8, kSectionInset, 20);
    form->setSpacing(0);

    // Warning.
    auto* warning = new Section(page);
    auto* warningRow = new QHBoxLayout;
    warningRow->setSpacing(8);
    auto* icon = new QLabel(warning);
    icon->setPixmap(SystemIcons::tinted(QStringLiteral("exclamationmark.triangle.fill"), 18, red(this),
                                        devicePixelRatioF()));
    auto* cannotUndo =
        new ToneLabel(QStringLiteral("This cannot be undone"), ToneLabel::Tone::Fixed, warning);
    cannotUndo->setFixedColor(red(this));
    cannotUndo->setFont(textStyleFont(TextStyle::Headline));
    warningRow->addWidget(icon);
    warningRow->addWidget(cannotUndo, 1);
    warning->content()->addLayout(warningRow);
    auto* bothServices =
        new ToneLabel(QStringLiteral("One login covers both Tavrin and your Dorvale case diary. "
                                     "Deleting your account removes everything in both."),
                      ToneLabel::Tone::Primary, warning);
    bothServices->setFont(textStyleFont(TextStyle::Callout));
    bothServices->setWordWrap(true);
    warning->content()->addWidget(bothServices);
    form->addSpacing(12);
    form->addWidget(warning);

    // What will be deleted.
    form->addWidget(sectionHeader(QStringLiteral("What will be deleted"), page));
    auto* summary = new Section(page);
    // Kept so refreshSummary can empty and refill this section on each controller change.
    m_summarySection = summary;
    m_summaryLayout = summary->content();
    form->addWidget(summary);

    // Confirmation.
    form->addWidget(sectionHeader(QStringLiteral("Type DELETE to confirm"), page));
    auto* confirm = new Section(page);
    m_typed = new QLineEdit(confirm);
    m_typed->setPlaceholderText(QStringLiteral("DELETE"));
    m_typed->setFont(designFont(17, QFont::Normal, FontDesign::Monospaced));
    m_typed->setFrame(false);
    m_typed->setValidator(new CapitalsValidator(m_typed));
    // Asks on-screen keyboards for capitals without prediction; the validator still uppercases
    // text that arrives in lower case.
    m_typed->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    {
        // A transparent base lets the line edit take on the section's rounded background instead
        // of drawing its own box.
        QPalette transparent = m_typed->palette();
        transparent.setColor(QPalette::Base, Qt::transparent);
        m_typed->setPalette(transparent);
    }
    confirm->content()->addWidget(m_typed);
    form->addWidget(confirm);

    // The last failure.
    auto* errorSection = new Section(page);
    m_errorSection = errorSection;
    m_error = new ToneLabel(QString(), ToneLabel::Tone::Fixed, errorSection);
    m_error->setFixedColor(red(this));
    m_error->setFont(textStyleFont(TextStyle::Footnote));
    m_error->setWordWrap(true);
    errorSection->content()->addWidget(m_error);
    auto* errorBox = new QWidget(page);
    auto* errorBoxLayout = new QVBoxLayout(errorBox);
    errorBoxLayout->setContentsMargins(0, 24, 0, 0);
    errorBoxLayout->addWidget(errorSection);
    // The stored widget is replaced by the wrapper, so refreshState hides and shows the 24-pixel
    // top gap along with the error text.
    m_errorSection = errorBox;
    form->addWidget(errorBox);

    // The destructive button.
    auto* action = new Section(page);
    auto* actionRow = new QHBoxLayout;
    actionRow->setSpacing(6);
    m_deleteSpinner = new ActivitySpinner(16, action);
    FlatButton::Look destructive = FlatButton::plain(red(this), textStyleFont(TextStyle::Body));
    destructive.fillWidth = true;
    destructive.height = 30;
    m_delete = new FlatButton(QStringLiteral("Delete my account permanently"), destructive, action);
    actionRow->addWidget(m_deleteSpinner);
    // refreshState finds this spacing as item 1 of the row and shrinks it to 0 when no deletion
    // runs; the spinner must stay item 0 and this spacing item 1.
    actionRow->addSpacing(8);
    actionRow->addWidget(m_delete, 1);
    action->content()->addLayout(actionRow);
    form->addSpacing(24);
    form->addWidget(action);
    form->addStretch(1);

    connect(m_cancel, &QPushButton::clicked, this, &DeleteAccountView::reject);
    connect(m_typed, &QLineEdit::textChanged, m_controller, &DeleteAccountController::setTyped);
    connect(m_delete, &QAbstractButton::clicked, this, [this] { m_controller->deleteAccount(); });
    // Both summary signals lead to a full rebuild of the summary section; the three below only
    // change the state of existing widgets.
    for (auto signal : {&DeleteAccountController::summaryChanged, &DeleteAccountController::loadingChanged})
        connect(m_controller, signal, this, &DeleteAccountView::refreshSummary);
    for (auto signal : {&DeleteAccountController::typedChanged, &DeleteAccountController::deletingChanged,
                        &DeleteAccountController::errorMessageChanged})
        connect(m_controller, signal, this, &DeleteAccountView::refreshState);
    connect(m_controller, &DeleteAccountController::accountDeleted, this, &DeleteAccountView::onAccepted);
    // Brings the widgets in line with the controller's state before any signal arrives.
    refreshSummary();
    refreshState();
}

void DeleteAccountView::startLoadingSummary() {
    // Showing the dialog again, after it was hidden, does not load the summary a second time.
    if (m_summaryStarted)
        return;
    m_summaryStarted = true;
    m_controller->loadSummary();
}

void DeleteAccountView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    startLoadingSummary();
}

void DeleteAccountView::refreshSummary() {
    // Starts from an empty section each time, then adds exactly one of three contents: a spinner
    // row while loading, the counts when a summary exists, or a failure note.
    clearLayout(m_summaryLayout);
    auto* section = m_summarySection;
    if (m_controller->loading()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new ActivitySpinner(16, section));
        auto* checking = new ToneLabel(QStringLiteral("Checking…"), ToneLabel::Tone::Primary, section);
        checking->setFont(textStyleFont(TextStyle::Body));
        row->addWidget(checking, 1);
        m_summaryLayout->addLayout(row);
        return;
    }
    if (const auto& summary = m_controller->summary()) {
        const std::pair<QString, qint64> rows[] = {{QStringLiteral("Documents"), summary->documents},
                                                   {QStringLiteral("Files in storage"), summary->storedFiles},
                                                   {QStringLiteral("Projects"), summary->projects},
                                                   {QStringLiteral("Cases in your diary"), summary->cases}};
        // A separator goes before each row but the first, so the four rows get three separators
        // between them.
        bool first = true;
        for (const auto& [label, count] : rows) {
            if (!first)
                m_summaryLayout->addWidget(new RowSeparator(section));
            first = false;
            auto* row = new QHBoxLayout;
            auto* name = new ToneLabel(label, ToneLabel::Tone::Primary, section);
            name->setFont(textStyleFont(TextStyle::Body));
            auto* number = new ToneLabel(QString::number(count), ToneLabel::Tone::Secondary, section);
            number->setFont(textStyleFont(TextStyle::Body));
            row->addWidget(name, 1);
            row->addWidget(number, 0, Qt::AlignRight);
            m_summaryLayout->addLayout(row);
        }
        // The note follows the counts and lists what the four rows do not cover.
        m_summaryLayout->addWidget(footnote(
            QStringLiteral("Along with your highlights, comments, notes, Briefs, clients, invoices and "
                           "team members."),
            section));
        return;
    }
    m_summaryLayout->addWidget(
        footnote(QStringLiteral("Couldn't load a summary. Deletion will still remove everything."), section));
}

namespace {
// The texts of the labels a layout holds now, in layout order. Read from the layout rather than
// from visibility, because a layout shows the widgets added to it only on a later event-loop turn.
void collectLabelTexts(QLayout* layout, QStringList& texts) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // Spacer items and nested layouts give a null widget, so the cast fails for them and
        // nested layouts are walked below; RowSeparators are not QLabels and add no text.
        if (auto* label = qobject_cast<QLabel*>(item->widget())) {
            // Labels with empty text are skipped, so an empty label adds nothing to the list.
            if (!label->text().isEmpty())
                texts.append(label->text());
        } else if (QLayout* child = item->layout()) {
            collectLabelTexts(child, texts);
        }
    }
}
} // namespace

QStringList DeleteAccountView::summaryTexts() const {
    QStringList texts;
    // For a loaded summary this yields, in row order, each name followed by its count, then the
    // footnote text.
    collectLabelTexts(m_summaryLayout, texts);
    return texts;
}

QString DeleteAccountView::shownError() const {
    // Checks the wrapper's visibility, which is also false while the dialog itself is hidden, so
    // an empty string comes back in that case as well.
    return m_errorSection->isVisible() ? m_error->text() : QString();
}

void DeleteAccountView::refreshState() {
    const bool deleting = m_controller->deleting();
    m_cancel->setEnabled(!deleting);
    // Whether Delete can be pressed depends only on the controller's canDelete, not on the text
    // the field shows.
    m_delete->setEnabled(m_controller->canDelete());
    m_deleteSpinner->setVisible(deleting);
    // The Section's first layout item is the action row, and its item 1 is the spacing after the
    // spinner.
    if (QLayout* row = m_deleteSpinner->parentWidget()->layout()->itemAt(0)->layout())
        if (auto* spacer = row->itemAt(1)->spacerItem())
            spacer->changeSize(deleting ? 8 : 0, 0);
    const auto& error = m_controller->errorMessage();
    m_error->setText(error.value_or(QString()));
    // The section is shown for any message the controller holds, an empty one included, and hidden
    // when it holds none.
    m_errorSection->setVisible(error.has_value());
}

void DeleteAccountView::onAccepted() {
    QPointer<DeleteAccountView> self(this);
    // The dialog is accepted before the callback runs, so the callback sees it already finished
    // with an Accepted result.
    accept();
    if (m_onDeleted) {
        // The callback is copied into a local first, so it stays alive even if calling it leads to
        // the dialog and its m_onDeleted being destroyed.
        const auto onDeleted = m_onDeleted;
        onDeleted();
    }
    Q_UNUSED(self);
}

void DeleteAccountView::closeEvent(QCloseEvent* event) {
    // While a deletion runs, the window's close request is ignored, so the dialog stays open until
    // the controller reports back.
    if (m_controller->deleting()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void DeleteAccountView::reject() {
    // Cancel, the Escape key and any other reject during a deletion do nothing; once it ends,
    // reject works as usual.
    if (m_controller->deleting())
        return;
    QDialog::reject();
}
