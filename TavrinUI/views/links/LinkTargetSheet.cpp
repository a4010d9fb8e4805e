#include "links/LinkTargetSheet.h"

#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"
#include "icons/SystemIcons.h"
#include "text/PlainText.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// First page rows: the section headers are not selectable.
constexpr int kRoleDocumentIndex = Qt::UserRole + 1;
constexpr int kRoleHeader = Qt::UserRole + 2;

QListWidgetItem* header(QListWidget* list, const QString& text) {
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(Qt::NoItemFlags);
    item->setData(kRoleHeader, true);
    QFont font = textStyleFont(TextStyle::Footnote);
    font.setWeight(QFont::DemiBold);
    item->setFont(font);
    return item;
}

// A row without flags would be drawn in the look's disabled colour, too faint to read: headers take
// the secondary label colour, which reads at 4.5:1, again whenever the look changes.
void toneHeaders(QListWidget* list) {
    const QColor tone = AdaptiveColor::secondaryLabel(list->palette());
    for (int row = 0; row < list->count(); ++row)
        if (QListWidgetItem* item = list->item(row); item->data(kRoleHeader).toBool())
            item->setForeground(tone);
}

// A row of two lines: the label with its icon, and a caption below in the secondary colour.
QWidget* twoLineRow(const QString& systemImage, const QString& title, const QString& caption) {
    auto* row = new QWidget;
    auto* layout = new QGridLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(3);
    auto* icon = new QLabel(row);
    icon->setPixmap(SystemIcons::icon(systemImage).pixmap(18, 18));
    auto* name = new QLabel(title, row);
    name->setTextFormat(Qt::PlainText);
    name->setFont(textStyleFont(TextStyle::Body));
    auto* detail = new QLabel(caption, row);
    detail->setTextFormat(Qt::PlainText);
    detail->setWordWrap(true);
    detail->setFont(textStyleFont(TextStyle::Caption));
    detail->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(icon, 0, 0);
    layout->addWidget(name, 0, 1);
    layout->addWidget(detail, 1, 1);
    layout->setColumnStretch(1, 1);
    return row;
}

} // namespace

LinkTargetSheet::LinkTargetSheet(QList<LibraryDocument> documents, QUuid currentDocumentId, QWidget* parent)
    : QDialog(parent) {
    setModal(true);
    setWindowTitle(QStringLiteral("Link this passage to…"));
    setMinimumSize(420, 440);
    for (LibraryDocument& d : documents)
        if (d.id != currentDocumentId)
            m_others.append(std::move(d));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(16, 12, 16, 12);
    head->setSpacing(10);
    m_back = new QToolButton(this);
    m_back->setAutoRaise(true);
    m_back->setIcon(SystemIcons::icon(QStringLiteral("chevron.left")));
    m_back->setAccessibleName(QStringLiteral("Back"));
    m_back->setToolTip(QStringLiteral("Back"));
    head->addWidget(m_back);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textStyleFont(TextStyle::Headline));
    m_title->setMinimumWidth(40);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(m_title, 1);
    head->addSpacing(8);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setFlat(true);
    cancel->setAutoDefault(false);
    head->addWidget(cancel);
    column->addLayout(head);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    m_pages = new QStackedWidget(this);
    m_firstPage = new QListWidget(m_pages);
    m_firstPage->setFrameShape(QFrame::NoFrame);
    m_firstPage->setWordWrap(true);
    m_firstPage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_firstPage->setIconSize(QSize(18, 18));
    m_firstPage->setStyleSheet(QStringLiteral("QListWidget::item { padding: 7px 8px; }"));
    header(m_firstPage, QStringLiteral("In this document"));
    new QListWidgetItem(SystemIcons::icon(QStringLiteral("text.cursor")),
                        QStringLiteral("Choose a passage here"), m_firstPage);
    if (!m_others.isEmpty()) {
        header(m_firstPage, QStringLiteral("Another document"));
        for (int i = 0; i < m_others.size(); ++i) {
            auto* item = new QListWidgetItem(SystemIcons::icon(QStringLiteral("doc.text")), m_others[i].title,
                                             m_firstPage);
            item->setData(kRoleDocumentIndex, i);
        }
    }
    toneHeaders(m_firstPage);
    m_secondPage = new QListWidget(m_pages);
    m_secondPage->setFrameShape(QFrame::NoFrame);
    for (int i = 0; i < 2; ++i)
        new QListWidgetItem(m_secondPage);
    m_pages->addWidget(m_firstPage);
    m_pages->addWidget(m_secondPage);
    column->addWidget(m_pages, 1);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_back, &QToolButton::clicked, this, &LinkTargetSheet::goBack);
    connect(m_firstPage, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QVariant index = item->data(kRoleDocumentIndex);
        if (index.isValid())
            chooseOtherDocument(index.toInt());
        else if (item->flags() != Qt::NoItemFlags)
            chooseThisDocument();
    });
    connect(m_secondPage, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (m_secondPage->row(item) == 0)
            chooseWholeDocument();
        else
            chooseTextIn();
    });
    showPage();
}

void LinkTargetSheet::showPage() {
    m_back->setVisible(m_chosen.has_value());
    if (!m_chosen) {
        m_title->setText(QStringLiteral("Link this passage to…"));
        m_pages->setCurrentWidget(m_firstPage);
        return;
    }
    elideTitle();
    m_title->setToolTip(PlainText::toolTip(m_chosen->title));
    const QString whole = QStringLiteral("Jumps to the start of “") + m_chosen->title + QStringLiteral("”.");
    const QString passage = QStringLiteral("Opens it so you can select the text, then click “Link here”.");
    const struct {
        const char* icon;
        const char* title;
        QString caption;
    } rows[] = {{"doc", "The whole document", whole}, {"text.cursor", "A passage in it", passage}};
    for (int i = 0; i < 2; ++i) {
        QListWidgetItem* item = m_secondPage->item(i);
        QWidget* row = twoLineRow(QString::fromLatin1(rows[i].icon), QString::fromLatin1(rows[i].title),
                                  rows[i].caption);
        item->setSizeHint(QSize(0, row->sizeHint().height() + 4));
        m_secondPage->setItemWidget(item, row);
    }
    m_pages->setCurrentWidget(m_secondPage);
}

void LinkTargetSheet::elideTitle() {
    // One line in the header: a long title is cut with an ellipsis to the room the header leaves.
    if (m_chosen)
        m_title->setText(
            m_title->fontMetrics().elidedText(m_chosen->title, Qt::ElideRight, m_title->width()));
}

void LinkTargetSheet::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        toneHeaders(m_firstPage);
}

void LinkTargetSheet::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    elideTitle();
}

void LinkTargetSheet::chooseThisDocument() {
    Q_EMIT pickThisDocument();
    accept();
}

void LinkTargetSheet::chooseOtherDocument(int index) {
    if (index < 0 || index >= m_others.size())
        return;
    m_chosen = m_others[index];
    showPage();
}

void LinkTargetSheet::chooseWholeDocument() {
    if (!m_chosen)
        return;
    Q_EMIT pickWholeDocument(*m_chosen);
    accept();
}

void LinkTargetSheet::chooseTextIn() {
    if (!m_chosen)
        return;
    Q_EMIT pickTextIn(*m_chosen);
    accept();
}

void LinkTargetSheet::goBack() {
    m_chosen.reset();
    showPage();
}
