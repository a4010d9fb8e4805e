#include "CasePickerSheet.h"

#include "design/DesignFont.h"
#include "shell/ShellTexts.h"
#include "widgets/ActivitySpinner.h"
#include "widgets/ContentUnavailableView.h"
#include "widgets/ToneLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

constexpr int kSheetWidth = 460;
constexpr int kSheetHeight = 520;
constexpr int kRowInset = 14;

// The text laid out in at most two lines of `width`, the second cut with "…" when more would follow.
QString twoLines(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return text;
    }
    first.setLineWidth(width);
    QTextLine second = layout.createLine();
    layout.endLayout();
    if (!second.isValid())
        return text;
    const int secondStart = first.textStart() + first.textLength();
    const QString rest = text.mid(secondStart);
    return text.left(secondStart) + QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
}

// One case: the title (at most two lines), then the case number and the file count.
class CaseRow : public QWidget {
public:
    CaseRow(const RemoteCase& remoteCase, QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(kRowInset, 8, kRowInset, 8);
        layout->setSpacing(3);
        const QFont font = textStyleFont(TextStyle::Body);
        title = new ToneLabel(twoLines(remoteCase.displayTitle(), font, kSheetWidth - 2 * kRowInset - 24),
                              ToneLabel::Tone::Primary, this);
        title->setFont(font);
        title->setWordWrap(true);
        auto* details = new QHBoxLayout;
        details->setSpacing(6);
        if (remoteCase.cnr && !remoteCase.cnr->isEmpty()) {
            cnr = new ToneLabel(*remoteCase.cnr, ToneLabel::Tone::Secondary, this);
            cnr->setFont(textStyleFont(TextStyle::Caption));
            details->addWidget(cnr);
        }
        count = new ToneLabel(ShellTexts::fileCount(remoteCase.fileCount), ToneLabel::Tone::Tertiary, this);
        count->setFont(textStyleFont(TextStyle::Caption));
        details->addWidget(count);
        details->addStretch(1);
        layout->addWidget(title);
        layout->addLayout(details);
    }

    ToneLabel* title = nullptr;
    ToneLabel* cnr = nullptr;
    ToneLabel* count = nullptr;
};

} // namespace

CasePickerSheet::CasePickerSheet(std::function<void(const RemoteCase&)> onSelect, QWidget* parent)
    : QDialog(parent), m_onSelect(std::move(onSelect)) {
    setWindowTitle(QStringLiteral("Link a case"));
    setWindowModality(Qt::WindowModal);
    resize(kSheetWidth, kSheetHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 10, 12, 10);
    auto* title = new ToneLabel(QStringLiteral("Link a case"), ToneLabel::Tone::Primary, this);
    title->setFont(textStyleFont(TextStyle::Headline));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setFlat(true);
    m_cancel->setAutoDefault(false);
    bar->addStretch(1);
    bar->addWidget(title);
    bar->addStretch(1);
    layout->addLayout(bar);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setForegroundRole(QPalette::Mid);
    layout->addWidget(rule);
    // The title stays centred with Cancel at the trailing end.
    m_cancel->setParent(this);
    bar->insertSpacing(0, m_cancel->sizeHint().width());
    bar->addWidget(m_cancel);

    m_pages = new QStackedWidget(this);
    auto* loading = new QWidget(m_pages);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch(1);
    auto* spinner = new ActivitySpinner(20, loading);
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* loadingText =
        new ToneLabel(QStringLiteral("Loading your cases…"), ToneLabel::Tone::Secondary, loading);
    loadingText->setFont(textStyleFont(TextStyle::Callout));
    loadingLayout->addWidget(loadingText, 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    m_emptyView = new ContentUnavailableView(
        QStringLiteral("folder"), QStringLiteral("No cases found"),
        QStringLiteral("Cases with documents from your dorvale account appear here."), m_pages);
    m_list = new QListWidget(m_pages);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setStyleSheet(
        QStringLiteral("QListWidget::item { border-bottom: 1px solid palette(midlight); }"));
    m_list->setSpacing(0);
    m_pages->addWidget(loading);
    m_pages->addWidget(m_emptyView);
    m_pages->addWidget(m_list);
    layout->addWidget(m_pages, 1);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = m_list->row(item);
        if (row >= 0 && row < m_cases.size() && m_onSelect)
            m_onSelect(m_cases.at(row));
    });
    setCases({}, true);
}

CasePickerSheet::Content CasePickerSheet::contentFor(const QList<RemoteCase>& cases, bool loading) {
    if (!cases.isEmpty())
        return Content::List;
    return loading ? Content::Loading : Content::Empty;
}

void CasePickerSheet::setCases(const QList<RemoteCase>& cases, bool loading) {
    m_content = contentFor(cases, loading);
    m_pages->setCurrentIndex(int(m_content));
    if (cases == m_cases && m_list->count() == cases.size())
        return;
    m_cases = cases;
    m_list->clear();
    for (const RemoteCase& remoteCase : m_cases) {
        auto* item = new QListWidgetItem(m_list);
        auto* row = new CaseRow(remoteCase, m_list);
        item->setData(Qt::AccessibleTextRole, remoteCase.displayTitle());
        // Rows wrap their titles, so their height depends on the list's width.
        const int width = qMax(m_list->viewport()->width(), kSheetWidth - 20);
        item->setSizeHint(
            QSize(0, row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height()));
        m_list->setItemWidget(item, row);
    }
}

QStringList CasePickerSheet::rowTexts(int row) const {
    auto* caseRow = dynamic_cast<CaseRow*>(m_list->itemWidget(m_list->item(row)));
    if (!caseRow)
        return {};
    return {caseRow->title->text(), caseRow->cnr ? caseRow->cnr->text() : QString(), caseRow->count->text()};
}
