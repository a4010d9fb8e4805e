#include "NoteCard.h"

#include "CapsuleButton.h"
#include "CardDeletion.h"
#include "DrawingPreview.h"
#include "GrowingTextField.h"
#include "NotesStyle.h"
#include "icons/SystemIcons.h"
#include "links/LinkRelation.h"
#include "notes/CommentTailShape.h"
#include "notes/NotesPanelModel.h"
#include "notes/NotesSections.h"
#include "notes/PanelFilter.h"
#include "text/MnemonicText.h"
#include "text/PlainText.h"
#include "widgets/AlertDialog.h"
#include "workspace/FreeText.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

QPainterPath cardShape(const QRectF& rect, bool note) {
    if (!note)
        return CommentTailShape{}.path(rect);
    QPainterPath path;
    path.addRoundedRect(rect, 12, 12);
    return path;
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

NoteCard::NoteCard(NotesPanelModel& panel, Inputs inputs, std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_panel(panel), m_inputs(std::move(inputs)) {
    m_draft = std::make_unique<CardTextDraft>(FreeText::state(m_inputs.note).paragraphs(),
                                              CardTextDraft::Follow::StoredText, std::move(clock));
    connect(m_draft.get(), &CardTextDraft::commitRequested, this,
            [this](const CardTextDraft::Lines& lines, const CardTextDraft::Lines& editedFrom) {
                m_panel.commitText(m_inputs.note.id, lines, editedFrom);
            });

    m_outer = new QHBoxLayout(this);
    m_outer->setSpacing(8);
    m_outer->setAlignment(Qt::AlignTop);
    m_badge = new QLabel(this);
    m_badge->setFixedSize(18, 18);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setTextFormat(Qt::PlainText);
    m_badge->setFont(designFont(textStyleDesignPoints(TextStyle::Caption2), QFont::Bold));
    m_outer->addWidget(m_badge, 0, Qt::AlignTop);

    auto* column = m_column = new QVBoxLayout;
    column->setSpacing(6);
    m_labels = new QWidget(this);
    m_labelsLayout = new QHBoxLayout(m_labels);
    m_labelsLayout->setContentsMargins(0, 0, 0, 0);
    m_labelsLayout->setSpacing(6);
    column->addWidget(m_labels);
    m_field = new GrowingTextField(QString(), this);
    m_field->setFont(textStyleFont(TextStyle::Callout));
    m_field->showLines(m_draft->lines());
    column->addWidget(m_field);
    m_foot = new QHBoxLayout;
    m_foot->setSpacing(6);
    column->addLayout(m_foot);
    m_outer->addLayout(column, 1);

    connect(m_field, &GrowingTextField::linesEdited, m_draft.get(), &CardTextDraft::edit);
    connect(m_field, &GrowingTextField::focusChanged, m_draft.get(), &CardTextDraft::setFocused);
    connect(m_draft.get(), &CardTextDraft::textReplaced, m_field, &GrowingTextField::showLines);
    rebuild();
    if (m_inputs.isActive)
        m_field->setFocus();
}

NoteCard::~NoteCard() {
    // The card leaving the screen hands its typing back now.
    m_draft->commitNow();
}

bool NoteCard::isNote() const {
    return NotesPanelRules::isNote(m_inputs.note);
}

void NoteCard::setInputs(Inputs inputs) {
    if (inputs == m_inputs)
        return;
    const bool activated = inputs.isActive && !m_inputs.isActive;
    m_inputs = std::move(inputs);
    m_draft->setStored(FreeText::state(m_inputs.note).paragraphs());
    rebuild();
    if (activated)
        m_field->setFocus();
}

void NoteCard::rebuild() {
    const bool note = isNote();
    m_outer->setContentsMargins(note ? 10 : 17, 10, 10, 10);
    m_field->setPlaceholderText(note ? QStringLiteral("Note") : QStringLiteral("Comment"));
    m_badge->setVisible(m_inputs.badgeNumber.has_value());
    if (m_inputs.badgeNumber) {
        m_badge->setText(QString::number(*m_inputs.badgeNumber));
        m_badge->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 9px; }")
                                   .arg(NotesStyle::blue(palette()).name()));
    }
    rebuildDrawing();
    rebuildLabels();
    rebuildFoot();
    update();
}

void NoteCard::rebuildDrawing() {
    delete m_drawing;
    m_drawing = DrawingPreview::make(m_inputs.note.inkData, std::nullopt, this);
    // A drawn comment shows its drawing in place of its text, which is then neither shown nor edited here.
    m_field->setVisible(!m_drawing);
    if (!m_drawing)
        return;
    m_column->insertWidget(m_column->indexOf(m_field), m_drawing);
    connect(m_drawing, &QAbstractButton::clicked, this, [this] { m_panel.edit(m_inputs.note); });
}

void NoteCard::rebuildLabels() {
    clearLayout(m_labelsLayout);
    const QStringList labels = NotesSections::shownLabels(m_inputs.note);
    m_labels->setVisible(!labels.isEmpty());
    for (const QString& label : labels) {
        CapsuleButton::Look look{.color = LinkRelations::color(std::optional<QString>(label)),
                                 .fillOpacity = 0.14,
                                 .font = designFont(9, QFont::Black),
                                 .upperCase = true,
                                 .letterSpacing = 0.6};
        auto* capsule = new CapsuleButton(label, look, m_labels);
        capsule->setCursor(Qt::ArrowCursor);
        capsule->setFocusPolicy(Qt::NoFocus);
        m_labelsLayout->addWidget(capsule);
    }
    m_labelsLayout->addStretch(1);
}

void NoteCard::rebuildFoot() {
    clearLayout(m_foot);
    m_chips = nullptr;
    m_page = nullptr;
    m_link = nullptr;
    m_documentsButton = nullptr;
    const WorkspaceObject& card = m_inputs.note;
    const QColor secondary = AdaptiveColor::secondaryLabel(palette());
    const QColor tertiary = AdaptiveColor::tertiaryLabel(palette());
    if (isNote()) {
        if (!card.anchors.isEmpty()) {
            m_page =
                new QLabel(QStringLiteral("p.") + QString::number(card.anchors.first().pageIndex + 1), this);
            m_page->setTextFormat(Qt::PlainText);
            m_page->setFont(textStyleFont(TextStyle::Caption2));
            QPalette tone = m_page->palette();
            tone.setColor(QPalette::WindowText, tertiary);
            m_page->setPalette(tone);
            m_foot->addWidget(m_page);
        }
    } else {
        const QColor backdrop = AdaptiveColor::over(fill(), NotesStyle::panelBackground(palette()));
        m_chips = new QWidget(this);
        auto* chips = new QHBoxLayout(m_chips);
        chips->setContentsMargins(0, 0, 0, 0);
        chips->setSpacing(5);
        for (int i = 0; i < card.anchors.size(); ++i) {
            const WorkspaceAnchor& anchor = card.anchors[i];
            const bool here = m_inputs.currentDocumentId == anchor.documentId;
            CapsuleButton::Look look{.color = LinkRelations::color(anchor.label),
                                     .fillOpacity = 0.13,
                                     .font = textStyleFont(TextStyle::Caption2),
                                     .systemImage =
                                         here ? QStringLiteral("text.quote") : QStringLiteral("doc.text"),
                                     // The relation colours are light for text on the card's tint.
                                     .backdrop = backdrop};
            auto* chip = new CapsuleButton(
                NotesSections::sourceTitle(anchor, m_inputs.currentDocumentId, m_inputs.documents), look,
                m_chips);
            const bool labelled = anchor.label && !anchor.label->isEmpty();
            chip->setToolTip(
                PlainText::toolTip(labelled ? *anchor.label : QStringLiteral("Go to this passage")));
            chip->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(chip, &QAbstractButton::clicked, this,
                    [this, i] { m_panel.openSource(m_inputs.note, i); });
            connect(chip, &QWidget::customContextMenuRequested, this,
                    [this, chip, i, labelled](const QPoint& at) {
                        QMenu menu(this);
                        const QUuid id = m_inputs.note.id;
                        menu.addAction(SystemIcons::icon(QStringLiteral("tag")),
                                       labelled ? QStringLiteral("Edit Label…")
                                                : QStringLiteral("Name This Link…"),
                                       this, [this, id, i] { m_panel.labelSource(id, i); });
                        menu.addAction(SystemIcons::icon(QStringLiteral("link.badge.plus")),
                                       QStringLiteral("Remove This Link"), this,
                                       [this, id, i] { m_panel.removeSource(id, i); });
                        menu.exec(chip->mapToGlobal(at));
                    });
            chips->addWidget(chip);
        }
        m_foot->addWidget(m_chips);
    }
    m_foot->addStretch(1);
    if (card.anchors.isEmpty()) {
        m_link = new PictogramButton(QStringLiteral("link"), 14,
                                     m_inputs.isLinking ? NotesStyle::accent(palette()) : secondary,
                                     QStringLiteral("Link to text"), this);
        connect(m_link, &QAbstractButton::clicked, this, [this] { m_panel.startLinking(m_inputs.note.id); });
        m_foot->addWidget(m_link);
    }
    if (!m_inputs.documents.isEmpty()) {
        m_documentsButton = new PictogramButton(QStringLiteral("link.badge.plus"), 14, secondary,
                                                QStringLiteral("Link to a document"), this);
        connect(m_documentsButton, &QAbstractButton::clicked, this, &NoteCard::openDocumentMenu);
        m_foot->addWidget(m_documentsButton);
    }
    m_delete = new PictogramButton(QStringLiteral("trash"), 14, tertiary, QStringLiteral("Delete"), this);
    connect(m_delete, &QAbstractButton::clicked, this, &NoteCard::confirmDelete);
    m_foot->addWidget(m_delete);
}

void NoteCard::openDocumentMenu() {
    QMenu menu(this);
    menu.addSection(QStringLiteral("Link to document"));
    const QUuid id = m_inputs.note.id;
    for (const LibraryDocument& document : m_inputs.documents) {
        QMenu* sub = menu.addMenu(MnemonicText::escaped(document.title));
        const QUuid documentId = document.id;
        sub->addAction(QStringLiteral("Whole document"), this,
                       [this, id, documentId] { m_panel.linkWholeDocument(id, documentId); });
        sub->addAction(QStringLiteral("Choose text…"), this,
                       [this, id, documentId] { m_panel.chooseTextInDocument(id, documentId); });
    }
    menu.exec(m_documentsButton->mapToGlobal(QPoint(0, m_documentsButton->height())));
}

void NoteCard::confirmDelete() {
    if (m_confirm)
        return;
    m_confirm = confirmCardDeletion(QStringLiteral("Delete this note?"), m_panel, m_inputs.note.id, window());
}

QList<QWidget*> NoteCard::labelCapsules() const {
    return m_labels->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

QList<QWidget*> NoteCard::sourceChips() const {
    return m_chips ? m_chips->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)
                   : QList<QWidget*>{};
}

QColor NoteCard::fill() const {
    return isNote() ? NotesStyle::withAlpha(NotesStyle::indigo(palette()), 0.12)
                    : NotesStyle::withAlpha(NotesStyle::yellow(palette()), 0.22);
}

void NoteCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool note = isNote();
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = cardShape(frame, note);
    painter.fillPath(shape, fill());
    const bool strong = m_inputs.isLinking || m_inputs.isActive;
    QPen pen(strong ? NotesStyle::accent(palette()) : NotesStyle::hairline(palette(), 0.08), strong ? 2 : 1);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(shape, pen);
}

void NoteCard::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    const WorkspaceObject card = m_inputs.note;
    menu.addAction(SystemIcons::icon(QStringLiteral("pencil")), QStringLiteral("Edit"), this,
                   [this, card] { m_panel.edit(card); });
    menu.addAction(SystemIcons::icon(QStringLiteral("trash")), QStringLiteral("Delete"), this,
                   [this, id = card.id] { m_panel.deleteCard(id); });
    menu.exec(event->globalPos());
}

void NoteCard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_draft->commitNow();
}

void NoteCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The colours of the parts are taken from the look when they are made.
    if (event->type() == QEvent::PaletteChange)
        rebuild();
}
