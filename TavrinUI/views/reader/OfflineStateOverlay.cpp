#include "OfflineStateOverlay.h"

#include "appearance/WindowAppearance.h"
#include "common/ServerReach.h"
#include "design/DesignFont.h"
#include "icons/SystemIcons.h"
#include "widgets/ActivitySpinner.h"
#include "widgets/FlatButton.h"
#include "widgets/ToneLabel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The downloading card: drawn on a rounded pane of its own.
class DownloadCard : public QWidget {
public:
    explicit DownloadCard(QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->setSpacing(10);
        auto* spinner = new ActivitySpinner(20, this);
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
        auto* text =
            new ToneLabel(QStringLiteral("Saving for offline use…"), ToneLabel::Tone::Secondary, this);
        text->setFont(textStyleFont(TextStyle::Footnote));
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Window);
        fill.setAlphaF(0.94);
        painter.setPen(QPen(palette().color(QPalette::Mid), 0.5));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

} // namespace

OfflineStateOverlay::OfflineStateOverlay(QWidget* parent) : QWidget(parent) {
    m_stack = new QStackedLayout(this);
    m_stack->setStackingMode(QStackedLayout::StackOne);

    auto* cardPage = new QWidget(this);
    cardPage->setAttribute(Qt::WA_TranslucentBackground);
    auto* cardLayout = new QGridLayout(cardPage);
    m_card = new DownloadCard(cardPage);
    cardLayout->addWidget(m_card, 0, 0, Qt::AlignCenter);
    m_stack->addWidget(cardPage);

    m_unavailable = new QWidget(this);
    auto* column = new QVBoxLayout(m_unavailable);
    column->setContentsMargins(48, 40, 48, 40);
    column->setSpacing(8);
    column->addStretch();
    auto* icon = new QLabel(m_unavailable);
    icon->setPixmap(SystemIcons::tinted(QStringLiteral("wifi.slash"), 44,
                                        palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addSpacing(6);
    m_title = new ToneLabel(QString(), ToneLabel::Tone::Primary, m_unavailable);
    m_title->setFont(designFont(22, QFont::Bold));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_description = new ToneLabel(QString(), ToneLabel::Tone::Secondary, m_unavailable);
    m_description->setFont(textStyleFont(TextStyle::Body));
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    column->addWidget(m_description);
    column->addSpacing(10);
    FlatButton::Look look =
        FlatButton::plain(AdaptiveColor::accentText(palette()), textStyleFont(TextStyle::Body));
    look.alignment = Qt::AlignCenter;
    m_retry = new FlatButton(ServerReach::retryLabel(), look, m_unavailable);
    connect(m_retry, &FlatButton::clicked, this, &OfflineStateOverlay::retryRequested);
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addStretch();
    m_stack->addWidget(m_unavailable);

    setState(ReaderOfflineState::Ready);
}

void OfflineStateOverlay::setState(ReaderOfflineState state, bool unreachable) {
    m_state = state;
    m_title->setText(unreachable ? ServerReach::title() : QStringLiteral("Not available offline"));
    m_description->setText(
        unreachable
            ? ServerReach::advice()
            : QStringLiteral(
                  "This case file hasn't been saved to this device yet. Connect once to download it."));
    setVisible(state != ReaderOfflineState::Ready);
    m_stack->setCurrentIndex(state == ReaderOfflineState::Unavailable ? 1 : 0);
    // Only the full view hides the PDF area and takes its clicks; around the card the area stays usable.
    setAttribute(Qt::WA_TransparentForMouseEvents, state == ReaderOfflineState::Downloading);
    update();
}

QString OfflineStateOverlay::title() const {
    return m_title->text();
}

QString OfflineStateOverlay::description() const {
    return m_description->text();
}

void OfflineStateOverlay::paintEvent(QPaintEvent*) {
    if (m_state == ReaderOfflineState::Unavailable)
        QPainter(this).fillRect(rect(), palette().color(QPalette::Base));
}
