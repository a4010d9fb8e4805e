/*
 * A dialog for chatting about one case through an AskController, given directly or taken from
 * AskControllerCache for a space and an optional CNR. The dialog keeps no chat state of its own.
 * Controller signals drive rebuildMessages, updateMessage, updateRunning, updateChips and
 * updateFailure, and each of these reads the controller afresh. Rows live in m_rows, keyed by
 * message id, so existing rows are updated rather than rebuilt. followLastMessage scrolls to the
 * bottom only when the last message's text changes. Send, the grill chip, quick actions, retry and
 * clear each become a controller call.
 */
#include "AskCaseView.h"

#include "AskInputField.h"
#include "AskMessageRow.h"
#include "appearance/WindowAppearance.h"
#include "assistant/AskControllerCache.h"
#include "common/ServerReach.h"
#include "design/DesignFont.h"
#include "icons/SystemIcons.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/FlatButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// White space and line breaks at both ends (the send test).
QString trimmedQuestion(const QString& text) {
    // Walks inward from both ends. Text made only of white space ends with begin equal to end and
    // gives an empty string.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).isSpace())
        ++begin;
    while (end > begin && text.at(end - 1).isSpace())
        --end;
    return text.mid(begin, end - begin);
}

// Blanks and tabs only at both ends (the send button's test).
bool blankOrTabsOnly(const QString& text) {
    // Returns true for an empty string. Line breaks are neither tabs nor space separators, so text
    // of line breaks alone enables the send button; send then trims it to nothing and returns
    // without asking.
    for (const QChar c : text)
        if (c != u'\t' && c.category() != QChar::Separator_Space)
            return false;
    return true;
}

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        // Window-text colour at 15% alpha, so the line follows the palette.
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.15);
        QPainter(this).fillRect(rect(), line);
    }
};

// A prominent chip uses the filled look in the highlight colour. Any other chip shows
// accent-coloured text on that colour at 12% alpha. Both are 28 high with 14-pixel icons.
FlatButton* chip(const QString& text, const QString& icon, bool prominent, QWidget* parent) {
    const QFont font = textStyleFont(TextStyle::Footnote);
    const QColor tint = parent->palette().color(QPalette::Highlight);
    FlatButton::Look look;
    if (prominent) {
        look = FlatButton::prominent(tint, font, 28);
    } else {
        look.text = AdaptiveColor::accentText(parent->palette());
        QColor fill = tint;
        fill.setAlphaF(0.12);
        look.fill = fill;
        look.font = font;
        look.height = 28;
    }
    look.iconSize = 14;
    look.iconSpacing = 5;
    look.fillWidth = false;
    auto* button = new FlatButton(text, look, parent);
    button->setPictogram(icon);
    return button;
}

} // namespace

// Takes the controller from the cache for the context, space and CNR, then builds the dialog
// through the constructor below.
AskCaseView::AskCaseView(AskControllerCache& cache, const BackendContext& context, const QUuid& spaceId,
                         const std::optional<QString>& cnr, const QString& caseTitle, OpenSource onOpenSource,
                         QWidget* parent)
    : AskCaseView(cache.forSpace(context, spaceId, cnr), caseTitle, std::move(onOpenSource), parent) {}

AskCaseView::AskCaseView(std::shared_ptr<AskController> controller, const QString& caseTitle,
                         OpenSource onOpenSource, QWidget* parent)
    : QDialog(parent), m_controller(std::move(controller)), m_onOpenSource(std::move(onOpenSource)) {
    setWindowTitle(QStringLiteral("Ask about ") + caseTitle);
    setMinimumSize(520, 560);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Bar: clear, title, Done.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    m_clear = new QToolButton(this);
    m_clear->setIcon(SystemIcons::icon(QStringLiteral("trash")));
    m_clear->setAutoRaise(true);
    m_clear->setToolTip(QStringLiteral("Clear this chat"));
    m_clear->setAccessibleName(QStringLiteral("Clear this chat"));
    connect(m_clear, &QToolButton::clicked, this, [this] { m_controller->clearChat(); });
    auto* title = new QLabel(QStringLiteral("Ask about ") + caseTitle, this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(textStyleFont(TextStyle::Headline));
    title->setAlignment(Qt::AlignCenter);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setFlat(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    bar->addWidget(m_clear);
    bar->addWidget(title, 1);
    bar->addWidget(done);
    root->addLayout(bar);
    root->addWidget(new Divider(this));

    // Chips row.
    auto* chipsArea = new QScrollArea(this);
    chipsArea->setFrameShape(QFrame::NoFrame);
    chipsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsArea->setWidgetResizable(true);
    auto* chips = new QWidget(chipsArea);
    m_chipRow = new QHBoxLayout(chips);
    m_chipRow->setContentsMargins(14, 10, 14, 10);
    m_chipRow->setSpacing(8);
    m_grill = chip(QStringLiteral("Grill me"), QStringLiteral("questionmark.bubble"), true, chips);
    m_grill->setToolTip(QStringLiteral("The questions a judge would press you on, from your own documents"));
    connect(m_grill, &FlatButton::clicked, this, [this] {
        // The grill chip asks a fixed question in a fixed mode, both taken from constants on
        // AskController.
        m_controller->ask(QString::fromLatin1(AskController::kGrillQuestion),
                          QString::fromLatin1(AskController::kGrillMode));
    });
    m_chipRow->addWidget(m_grill);
    // Each quick-action chip is kept in m_chips, so updateControls can disable it and updateChips
    // can hide it.
    for (CaseQuickAction action : CaseQuickActions::all()) {
        FlatButton* button =
            chip(CaseQuickActions::title(action), CaseQuickActions::icon(action), false, chips);
        connect(button, &FlatButton::clicked, this, [this, action] { m_controller->runQuickAction(action); });
        m_chipRow->addWidget(button);
        m_chips.append(button);
    }
    m_chipRow->addStretch(1);
    chipsArea->setWidget(chips);
    // The chip strip is fixed at its content's height and has no scroll bars.
    chipsArea->setFixedHeight(chips->sizeHint().height());
    root->addWidget(chipsArea);
    root->addWidget(new Divider(this));

    // Messages.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* listHost = new QWidget(m_scroll);
    m_list = new QVBoxLayout(listHost);
    m_list->setContentsMargins(14, 14, 14, 14);
    m_list->setSpacing(12);
    m_empty = new ContentUnavailableView(
        QStringLiteral("sparkles"), QStringLiteral("Ask about this case"),
        QStringLiteral(
            "Answers come from the case's processed documents and record — or use a quick action above."),
        listHost);
    // This spacer must stay the layout's first item, because rebuildMessages reaches it through
    // itemAt(0) to resize it.
    m_list->addSpacing(40);
    m_list->addWidget(m_empty);
    m_list->addStretch(1);
    m_scroll->setWidget(listHost);
    root->addWidget(m_scroll, 1);
    root->addWidget(new Divider(this));

    // What went wrong with the last question, never kept in the chat itself.
    m_failureRow = new QWidget(this);
    auto* failure = new QHBoxLayout(m_failureRow);
    failure->setContentsMargins(14, 8, 12, 0);
    m_failureText = new QLabel(m_failureRow);
    m_failureText->setTextFormat(Qt::PlainText);
    m_failureText->setWordWrap(true);
    QPalette red = m_failureText->palette();
    red.setColor(QPalette::WindowText, AdaptiveColor::systemRed(palette()));
    m_failureText->setPalette(red);
    FlatButton::Look retryLook =
        FlatButton::prominent(palette().color(QPalette::Highlight), textStyleFont(TextStyle::Body), 28);
    retryLook.fillWidth = false;
    m_retry = new FlatButton(ServerReach::retryLabel(), retryLook, m_failureRow);
    failure->addWidget(m_failureText, 1);
    failure->addWidget(m_retry, 0, Qt::AlignVCenter);
    root->addWidget(m_failureRow);
    connect(m_retry, &FlatButton::clicked, this, [this] { m_controller->retry(); });

    // Input bar.
    auto* input = new QHBoxLayout;
    input->setContentsMargins(12, 12, 12, 12);
    input->setSpacing(10);
    m_input = new AskInputField(this);
    m_send = new QToolButton(this);
    m_send->setIconSize(QSize(26, 26));
    tintSend();
    m_send->setAutoRaise(true);
    m_send->setAccessibleName(QStringLiteral("Send"));
    connect(m_send, &QToolButton::clicked, this, &AskCaseView::send);
    connect(m_input, &AskInputField::submitted, this, &AskCaseView::send);
    // Re-checks the send button on every text change.
    connect(m_input, &QPlainTextEdit::textChanged, this, &AskCaseView::updateControls);
    input->addWidget(m_input, 1);
    input->addWidget(m_send, 0, Qt::AlignVCenter);
    root->addLayout(input);

    AskController* owner = m_controller.get();
    connect(owner, &AskController::messagesChanged, this, &AskCaseView::rebuildMessages);
    connect(owner, &AskController::messageUpdated, this, &AskCaseView::updateMessage);
    connect(owner, &AskController::busyChanged, this, &AskCaseView::updateRunning);
    connect(owner, &AskController::cnrChanged, this, &AskCaseView::updateChips);
    connect(owner, &AskController::failureChanged, this, &AskCaseView::updateFailure);
    // Also tied to busyChanged, because the retry button is enabled only while the controller is
    // not busy.
    connect(owner, &AskController::busyChanged, this, &AskCaseView::updateFailure);
    updateFailure();
    // The list starts at the top on an existing chat; only later changes scroll it.
    if (!m_controller->messages().isEmpty())
        m_lastText = m_controller->messages().last().text;
    rebuildMessages();
    updateChips();
    updateControls();
    resize(640, 720);
    m_input->setFocus();
}

QList<AskMessageRow*> AskCaseView::rows() const {
    QList<AskMessageRow*> rows;
    for (const AskMessage& message : m_controller->messages())
        if (AskMessageRow* row = m_rows.value(message.id))
            rows.append(row);
    return rows;
}

void AskCaseView::send() {
    const QString question = trimmedQuestion(m_input->toPlainText());
    // Does nothing for a question that is empty after trimming, or while a question is already
    // running.
    if (question.isEmpty() || m_controller->busy())
        return;
    // The input is cleared before the question is asked.
    m_input->clear();
    m_controller->ask(question);
}

void AskCaseView::rebuildMessages() {
    const auto& messages = m_controller->messages();
    QHash<QUuid, AskMessageRow*> kept;
    for (const AskMessage& message : messages) {
        const bool running = m_controller->pendingMessageId() == message.id;
        // Taking rows out of m_rows leaves behind only the rows whose messages are gone, and those
        // are deleted below.
        AskMessageRow* row = m_rows.take(message.id);
        if (row)
            row->update(message, running);
        else
            row = new AskMessageRow(message, running, m_onOpenSource, m_scroll->widget());
        kept.insert(message.id, row);
    }
    qDeleteAll(m_rows);
    m_rows = kept;
    // Order: spacing, empty state, rows oldest first, stretch.
    for (AskMessageRow* row : rows())
        m_list->removeWidget(row);
    int at = m_list->indexOf(m_empty) + 1;
    for (AskMessageRow* row : rows())
        m_list->insertWidget(at++, row);
    m_empty->setVisible(messages.isEmpty());
    // The top spacer is 40 while the chat is empty and collapses to 0 once there are messages.
    m_list->itemAt(0)->spacerItem()->changeSize(0, messages.isEmpty() ? 40 : 0);
    m_list->invalidate();
    updateControls();
    followLastMessage();
}

void AskCaseView::updateMessage(const QUuid& id) {
    AskMessageRow* row = m_rows.value(id);
    if (!row)
        return;
    // Updates the row for the message with this id. If no message has the id, the row is left
    // unchanged.
    for (const AskMessage& message : m_controller->messages())
        if (message.id == id)
            row->update(message, m_controller->pendingMessageId() == id);
    followLastMessage();
}

void AskCaseView::updateRunning() {
    // The running flag of every row is re-derived from the pending id, since a row can stop
    // running and another start at the same time.
    for (const AskMessage& message : m_controller->messages())
        if (AskMessageRow* row = m_rows.value(message.id))
            row->update(message, m_controller->pendingMessageId() == message.id);
    updateControls();
    followLastMessage();
}

void AskCaseView::tintSend() {
    // In the accent colour that reads as text on the look's background, like the chips' texts.
    m_send->setIcon(SystemIcons::tintedIcon(QStringLiteral("arrow.up.circle.fill"), 26,
                                            AdaptiveColor::accentText(palette())));
}

void AskCaseView::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_send)
        tintSend();
}

void AskCaseView::updateControls() {
    const bool busy = m_controller->busy();
    m_grill->setEnabled(!busy);
    for (FlatButton* button : std::as_const(m_chips))
        button->setEnabled(!busy);
    // Clear needs at least one message and no question running.
    m_clear->setEnabled(!busy && !m_controller->messages().isEmpty());
    m_send->setEnabled(!busy && !blankOrTabsOnly(m_input->toPlainText()));
}

void AskCaseView::updateFailure() {
    const std::optional<QString>& failure = m_controller->failure();
    m_failureText->setText(failure.value_or(QString()));
    m_failureRow->setVisible(failure.has_value());
    // Retry is disabled while a question runs, even when a failure is still shown.
    m_retry->setEnabled(!m_controller->busy());
}

void AskCaseView::updateChips() {
    // Only the quick-action chips depend on the CNR. The grill chip stays visible without one.
    const bool linked = m_controller->cnr().has_value();
    for (FlatButton* button : std::as_const(m_chips))
        button->setVisible(linked);
}

void AskCaseView::followLastMessage() {
    const auto& messages = m_controller->messages();
    // Holds the last message's text, or nothing for an empty chat.
    const std::optional<QString> last =
        messages.isEmpty() ? std::nullopt : std::optional(messages.last().text);
    // Nothing changes when the last text is the same, so updates that leave the last message as it
    // was do not scroll.
    if (last == m_lastText)
        return;
    m_lastText = last;
    // An empty chat resets the remembered text but does not scroll.
    if (!last)
        return;
    // After layout has placed the grown row.
    QTimer::singleShot(0, this, [scroll = m_scroll] {
        // Resizing the list's widget first makes the scroll bar's maximum include the grown row
        // before the view jumps to it.
        scroll->widget()->adjustSize();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    });
}
