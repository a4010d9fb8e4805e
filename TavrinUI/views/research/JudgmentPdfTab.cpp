#include "JudgmentPdfTab.h"

#include "ResearchColors.h"
#include "ResearchPanel.h"
#include "common/ServerReach.h"
#include "design/DesignFont.h"
#include "pdf/PDFKitView.h"
#include "widgets/ActivitySpinner.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/ToneLabel.h"

#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The strip of yellow at 15 % behind the rendered-copy notice.
class NoticeStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), ResearchColors::withOpacity(ResearchColors::yellow(palette()), 0.15));
    }
};

} // namespace

JudgmentPdfTab::JudgmentPdfTab(std::shared_ptr<ResearchController> controller, QWidget* parent)
    : QWidget(parent), m_controller(std::move(controller)), m_stack(new QStackedLayout(this)) {
    m_fetching = new QWidget(this);
    auto* progress = new QVBoxLayout(m_fetching);
    progress->addStretch(1);
    progress->addWidget(new ActivitySpinner(22, m_fetching), 0, Qt::AlignHCenter);
    auto* label =
        new ToneLabel(QStringLiteral("Fetching the judgment…"), ToneLabel::Tone::Secondary, m_fetching);
    label->setFont(textStyleFont(TextStyle::Callout));
    progress->addWidget(label, 0, Qt::AlignHCenter);
    progress->addStretch(1);
    m_stack->addWidget(m_fetching);

    m_failure = new ContentUnavailableView(QString(), QString(), QString(), this);
    connect(m_failure, &ContentUnavailableView::actionTriggered, this,
            [this] { m_controller->loadPdf(); }); // not awaited, as in askIfShown
    m_stack->addWidget(m_failure);

    m_trigger = new QWidget(this);
    m_stack->addWidget(m_trigger);

    m_document = new QWidget(this);
    auto* column = new QVBoxLayout(m_document);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_notice = new NoticeStrip(m_document);
    auto* strip = new QVBoxLayout(m_notice);
    strip->setContentsMargins(8, 4, 8, 4);
    auto* text =
        new ToneLabel(QStringLiteral("Rendered from the judgment text — no official PDF is on record."),
                      ToneLabel::Tone::Secondary, m_notice);
    text->setFont(textStyleFont(TextStyle::Caption2));
    text->setAlignment(Qt::AlignCenter);
    strip->addWidget(text);
    column->addWidget(m_notice);
    m_pdf = new PDFKitView(m_document);
    m_pdf->pdfView()->setSelectionMenuEnabled(false); // the judgment is only read here
    column->addWidget(m_pdf, 1);
    m_stack->addWidget(m_document);

    for (auto signal : {&ResearchController::loadingPdfChanged, &ResearchController::pdfErrorChanged,
                        &ResearchController::pdfURLChanged, &ResearchController::pdfRenderedChanged})
        connect(m_controller.get(), signal, this, &JudgmentPdfTab::refresh);
    refresh();
}

bool JudgmentPdfTab::showsRenderedNotice() const {
    return m_showing == Showing::Document && !m_notice->isHidden();
}

void JudgmentPdfTab::refresh() {
    if (m_controller->loadingPdf()) {
        m_showing = Showing::Fetching;
        m_stack->setCurrentWidget(m_fetching);
    } else if (const auto& error = m_controller->pdfError()) {
        m_showing = Showing::Failed;
        showPanel(m_failure,
                  m_controller->pdfUnreachable() ? ServerReach::title()
                                                 : QStringLiteral("Couldn't load the PDF"),
                  QStringLiteral("exclamationmark.triangle"), *error);
        // Asking again helps only when no server answered; a server's own refusal stands.
        m_failure->setAction(m_controller->pdfUnreachable() ? ServerReach::retryLabel() : QString());
        m_stack->setCurrentWidget(m_failure);
    } else if (!m_controller->pdfURL()) {
        m_showing = Showing::Trigger;
        m_stack->setCurrentWidget(m_trigger);
        askIfShown();
    } else {
        m_showing = Showing::Document;
        m_notice->setHidden(!m_controller->pdfRendered());
        m_pdf->setSource(DocumentSource::remote(*m_controller->pdfURL()));
        m_stack->setCurrentWidget(m_document);
    }
}

void JudgmentPdfTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    askIfShown();
}

void JudgmentPdfTab::askIfShown() {
    if (m_showing == Showing::Trigger && isVisible())
        m_controller->loadPdf(); // not awaited: the outcome arrives through the controller's fields
}
