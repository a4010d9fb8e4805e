#include "CardRow.h"

#include "CapsuleButton.h"
#include "CardDeletion.h"
#include "DrawingPreview.h"
#include "GrowingTextField.h"
#include "NotesStyle.h"
#include "notes/NotesPanelModel.h"
#include "widgets/AlertDialog.h"
#include "widgets/FlatButton.h"
#include "workspace/FreeText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace {

// A flat button whose face is a column of labels: the tappable text of a comment row.
class CommentFace : public QAbstractButton {
public:
    explicit CommentFace(QWidget* parent) : QAbstractButton(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    bool hasHeightForWidth() const override { return layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    void paintEvent(QPaintEvent*) override {}
};

QLabel* wrappedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette tone = label->palette();
    tone.setColor(QPalette::WindowText, color);
    label->setPalette(tone);
    return label;
}

} // namespace

CardRow::CardRow(NotesPanelModel& panel, WorkspaceObject card, bool isLinking, std::shared_ptr<Clock> clock,
                 QWidget* parent)
    : QWidget(parent), m_panel(panel), m_card(std::move(card)), m_isLinking(isLinking),
      m_form(CardRows::form(m_card)) {
    // The row keeps its own text for its life; only what the user typed is handed back.
    m_draft = std::make_unique<CardTextDraft>(FreeText::state(m_card).paragraphs(),
                                              CardTextDraft::Follow::Never, std::move(clock));
    connect(m_draft.get(), &CardTextDraft::commitRequested, this,
            [this](const CardTextDraft::Lines& lines, const CardTextDraft::Lines& editedFrom) {
                m_panel.commitText(m_card.id, lines, editedFrom);
            });
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(14, 14, 14, 14);
    m_column->setSpacing(10);
    rebuild();
}

CardRow::~CardRow() {
    m_draft->commitNow();
}

void CardRow::setCard(WorkspaceObject card, bool isLinking) {
    if (card == m_card && isLinking == m_isLinking)
        return;
    const CardRowForm before = m_form;
    const WorkspaceObject old = std::exchange(m_card, std::move(card));
    const bool linkingChanged = isLinking != m_isLinking;
    m_isLinking = isLinking;
    m_form = CardRows::form(m_card);
    m_draft->setStored(FreeText::state(m_card).paragraphs());
    // A project note that gained a source stops being edited here: what was typed goes now.
    if (before == CardRowForm::ProjectNote && m_form != before)
        m_draft->commitNow();
    // A project note's own field stays while only its stored text changes, so typing goes on.
    const bool textOnly = m_form == CardRowForm::ProjectNote && before == m_form && !linkingChanged &&
                          old.anchors == m_card.anchors;
    if (!textOnly)
        rebuild();
}

void CardRow::rebuild() {
    if (m_field && m_field->hasFocus())
        m_draft->setFocused(false);
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                delete child->widget();
                delete child;
            }
        }
        delete item->widget();
        delete item;
    }
    m_field = nullptr;
    m_commentButton = nullptr;
    m_drawing = nullptr;
    m_chips.clear();
    m_caption = nullptr;
    m_link = nullptr;
    m_source = nullptr;
    m_texts.clear();

    const QPalette& colors = palette();
    const QColor secondary = AdaptiveColor::secondaryLabel(colors);
    const QColor accent = NotesStyle::accent(colors);
    const QString text = m_card.text.value_or(QString());
    const QFont callout = textStyleFont(TextStyle::Callout);

    switch (m_form) {
    case CardRowForm::Excerpt: {
        QFont italic = callout;
        italic.setItalic(true);
        QLabel* quote = wrappedLabel(text, italic, AdaptiveColor::label(colors), this);
        m_texts.append(quote);
        m_column->addWidget(quote);
        break;
    }
    case CardRowForm::Comment: {
        auto* face = new CommentFace(this);
        m_commentButton = face;
        if (!text.isEmpty()) {
            QLabel* shown = wrappedLabel(text, callout, AdaptiveColor::label(colors), face);
            m_texts.append(shown);
            face->layout()->addWidget(shown);
        }
        // Up to 150 pt tall, centred; the face takes the click.
        m_drawing = DrawingPreview::make(m_card.inkData, 150, face);
        if (m_drawing) {
            m_drawing->setAttribute(Qt::WA_TransparentForMouseEvents);
            face->layout()->addWidget(m_drawing);
        }
        if (text.isEmpty() && !m_card.inkData) {
            QLabel* placeholder =
                wrappedLabel(QStringLiteral("Click to add a comment…"), callout, secondary, face);
            m_texts.append(placeholder);
            face->layout()->addWidget(placeholder);
        }
        connect(face, &QAbstractButton::clicked, this, [this] { m_panel.edit(m_card); });
        m_column->addWidget(face);
        break;
    }
    case CardRowForm::ProjectNote: {
        m_field = new GrowingTextField(QStringLiteral("Note"), this);
        m_field->setFont(callout);
        m_field->showLines(m_draft->lines());
        connect(m_field, &GrowingTextField::linesEdited, m_draft.get(), &CardTextDraft::edit);
        connect(m_field, &GrowingTextField::focusChanged, m_draft.get(), &CardTextDraft::setFocused);
        m_column->addWidget(m_field);
        break;
    }
    }

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    const QFont captionBold = designFont(textStyleDesignPoints(TextStyle::Caption), QFont::DemiBold);
    if (m_form == CardRowForm::Excerpt) {
        FlatButton::Look look = FlatButton::plain(accent, captionBold);
        look.iconSize = 12;
        look.iconSpacing = 4;
        look.fillWidth = false;
        m_source = new FlatButton(QStringLiteral("Source"), look, this);
        m_source->setPictogram(QStringLiteral("arrow.up.right.square"));
        connect(m_source, &QAbstractButton::clicked, this, [this] { m_panel.openSource(m_card, 0); });
        footer->addWidget(m_source);
    } else {
        for (int i = 0; i < m_card.anchors.size(); ++i) {
            CapsuleButton::Look look{.color = accent,
                                     .fillOpacity = 0.18,
                                     .font =
                                         designFont(textStyleDesignPoints(TextStyle::Caption2), QFont::Bold),
                                     .horizontalInset = 0,
                                     .verticalInset = 0};
            auto* chip = new CapsuleButton(QString::number(i + 1), look, this);
            chip->setFixedSize(22, 22);
            connect(chip, &QAbstractButton::clicked, this, [this, i] { m_panel.openSource(m_card, i); });
            m_chips.append(chip);
            footer->addWidget(chip);
        }
        if (!m_card.anchors.isEmpty()) {
            m_caption = wrappedLabel(CardRows::sourcesCaption(m_card.anchors.size()),
                                     textStyleFont(TextStyle::Caption2), secondary, this);
            m_caption->setWordWrap(false);
            footer->addWidget(m_caption);
        }
    }
    footer->addStretch(1);
    if (m_form != CardRowForm::Excerpt && m_card.anchors.isEmpty()) {
        FlatButton::Look look = FlatButton::plain(m_isLinking ? accent : secondary, captionBold);
        look.iconSize = 12;
        look.iconSpacing = 4;
        look.fillWidth = false;
        m_link = new FlatButton(QStringLiteral("Link to text"), look, this);
        m_link->setPictogram(QStringLiteral("link"));
        connect(m_link, &QAbstractButton::clicked, this, [this] { m_panel.startLinking(m_card.id); });
        footer->addWidget(m_link);
    }
    m_delete = new PictogramButton(QStringLiteral("trash"), 14, AdaptiveColor::tertiaryLabel(colors),
                                   QStringLiteral("Delete"), this);
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        if (m_confirm)
            return;
        m_confirm = confirmCardDeletion(CardRows::deleteTitle(m_form), m_panel, m_card.id, window());
    });
    footer->addWidget(m_delete);
    m_column->addLayout(footer);
    update();
}

QStringList CardRow::shownTexts() const {
    QStringList texts;
    for (const QLabel* label : m_texts)
        texts.append(label->text());
    return texts;
}

void CardRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 14, 14);
    const QColor accent = NotesStyle::accent(palette());
    const bool excerpt = m_form == CardRowForm::Excerpt;
    painter.fillPath(shape, excerpt ? NotesStyle::withAlpha(accent, 0.12)
                                    : NotesStyle::withAlpha(NotesStyle::yellow(palette()), 0.22));
    if (excerpt) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(0, 12, 4, std::max(0, height() - 24)), 2, 2);
        painter.fillPath(bar, accent);
    }
    painter.strokePath(
        shape, QPen(m_isLinking ? accent : NotesStyle::hairline(palette(), 0.06), m_isLinking ? 2 : 1));
}

void CardRow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_draft->commitNow();
}

void CardRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The colours of the parts are taken from the look when they are made.
    if (event->type() == QEvent::PaletteChange)
        rebuild();
}
