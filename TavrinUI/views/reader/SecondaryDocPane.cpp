#include "SecondaryDocPane.h"

#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"
#include "icons/SystemIcons.h"
#include "pdf/PDFKitView.h"
#include "text/PlainText.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/ElidingLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The header's row on the bar colour with a hairline along its bottom edge.
class HeaderBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.fillRect(QRect(0, height() - 1, width(), 1), AdaptiveColor::separator(palette()));
    }
};

QToolButton* headerButton(const QString& tooltip, const QString& accessibleName, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(PlainText::toolTip(tooltip));
    button->setAccessibleName(accessibleName);
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

SecondaryDocPane::SecondaryDocPane(std::unique_ptr<SecondaryDocModel> model, QNetworkAccessManager* network,
                                   std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new HeaderBar(this);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(12, 8, 12, 9);
    row->setSpacing(8);
    auto* icon = new QLabel(m_header);
    icon->setTextFormat(Qt::PlainText);
    icon->setObjectName(QStringLiteral("splitIcon"));
    row->addWidget(icon);
    m_title = new ElidingLabel(m_model->title(), ToneLabel::Tone::Primary, m_header);
    QFont titleFont = textStyleFont(TextStyle::Footnote);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    row->addWidget(m_title, 1);
    row->addSpacing(6);
    m_swap = headerButton(QStringLiteral("Swap — make this the active document"),
                          QStringLiteral("Swap panes"), m_header);
    m_swap->setVisible(!m_model->isSecondViewOfActive());
    row->addWidget(m_swap);
    m_close = headerButton(QStringLiteral("Close split view"), QStringLiteral("Close the beside document"),
                           m_header);
    row->addWidget(m_close);
    column->addWidget(m_header);

    auto* area = new QWidget(this);
    auto* stack = new QStackedLayout(area);
    stack->setStackingMode(QStackedLayout::StackAll);
    m_notice = new ContentUnavailableView(
        QStringLiteral("wifi.slash"), QStringLiteral("Not available offline"),
        QStringLiteral("Connect once to download this file, then it opens offline."), area);
    m_notice->setAutoFillBackground(true);
    m_pdf = new PDFKitView(area, std::move(clock), network);
    m_pdf->pdfView()->setTextSupply(m_model->pdfText());
    m_pdf->setAnnotationProvider(&m_model->store());
    stack->addWidget(m_notice);
    stack->addWidget(m_pdf);
    column->addWidget(area, 1);

    connect(m_swap, &QToolButton::clicked, this, &SecondaryDocPane::swapRequested);
    connect(m_close, &QToolButton::clicked, this, &SecondaryDocPane::closeRequested);
    connect(m_model.get(), &SecondaryDocModel::changed, this, &SecondaryDocPane::refresh);
    restyle();
    m_model->start();
    refresh();
}

SecondaryDocPane::~SecondaryDocPane() {
    // The view reads the store until it goes; the store belongs to the model.
    delete m_pdf;
}

void SecondaryDocPane::refresh() {
    m_pdf->setSource(m_model->pdfSource());
    m_pdf->setNavTarget(m_model->navTarget());
    m_notice->setVisible(m_model->unavailable());
    if (m_model->unavailable())
        m_notice->raise();
}

void SecondaryDocPane::restyle() {
    const qreal ratio = devicePixelRatioF();
    findChild<QLabel*>(QStringLiteral("splitIcon"))
        ->setPixmap(SystemIcons::tinted(QStringLiteral("rectangle.split.2x1"), 14,
                                        AdaptiveColor::secondaryLabel(palette()), ratio));
    m_swap->setIcon(QIcon(SystemIcons::tinted(QStringLiteral("arrow.left.arrow.right"), 16,
                                              palette().color(QPalette::Highlight), ratio)));
    m_close->setIcon(QIcon(SystemIcons::tinted(QStringLiteral("xmark.circle.fill"), 16,
                                               AdaptiveColor::secondaryLabel(palette()), ratio)));
}

void SecondaryDocPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void SecondaryDocPane::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), AdaptiveColor::groupedBackground(palette()));
}
