/*
 * Builds the top bar of the research screen: a Library back button, a search field, a scope picker
 * and a Search button. User actions are reported through signals. A query leaves through
 * searchRequested on Return or a click, a plain Down key in the field leaves through
 * downFromField, and the chosen scope goes straight to the controller's setScope. refresh()
 * derives the Search button's enabled state and the picker's index from the controller and the
 * field text, on every edit, searching change and scope change.
 */
#include "ResearchSearchBar.h"

#include "Hairline.h"
#include "ResearchColors.h"
#include "design/DesignFont.h"
#include "icons/SystemIcons.h"
#include "research/ResearchText.h"
#include "shell/DesktopCommands.h"
#include "widgets/FlatButton.h"
#include "widgets/SegmentedPicker.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

ResearchSearchBar::ResearchSearchBar(std::shared_ptr<ResearchController> controller, QWidget* parent)
    : QWidget(parent), m_controller(std::move(controller)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);

    // A tinted look rather than a solid one: accent text on a 12 % accent fill, sized to its text
    // rather than the row.
    FlatButton::Look bordered;
    bordered.text = ResearchColors::accent(palette());
    bordered.fill = ResearchColors::withOpacity(ResearchColors::accent(palette()), 0.12);
    bordered.font = textStyleFont(TextStyle::Body);
    bordered.height = 30;
    bordered.iconSize = 14;
    bordered.iconSpacing = 4;
    bordered.fillWidth = false;
    m_back = new FlatButton(QStringLiteral("Library"), bordered, this);
    m_back->setPictogram(QStringLiteral("chevron.left"));
    m_back->setToolTip(
        DesktopCommands::toolTip(QStringLiteral("Back to Library"), DesktopCommands::Id::Library));
    row->addWidget(m_back);

    auto* separator = new Hairline(Qt::Vertical, this);
    separator->setFixedHeight(20);
    row->addWidget(separator);

    auto* icon = new QLabel(this);
    icon->setPixmap(SystemIcons::tinted(QStringLiteral("magnifyingglass"), 16,
                                        AdaptiveColor::secondaryLabel(palette()), devicePixelRatioF()));
    row->addWidget(icon);

    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Search case law — proposition, facts, or parties…"));
    m_field->setFont(textStyleFont(TextStyle::Body));
    // The frameless field gets a transparent Base colour, so it blends into the bar beside the
    // magnifying glass.
    QPalette transparent = m_field->palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(transparent);
    row->addWidget(m_field, 1);
    m_field->installEventFilter(this);
    // The screen opens with the caret in the field, ready for a query.
    setFocusProxy(m_field);

    QStringList scopes;
    // The segments are listed in the order All, SC, HC. The picker's index is converted to and
    // from Scope by plain casts, here and in refresh(), so each position stands for the Scope
    // value that the cast gives.
    for (auto scope :
         {ResearchController::Scope::All, ResearchController::Scope::SC, ResearchController::Scope::HC})
        scopes << ResearchController::rawValue(scope);
    m_scope = new SegmentedPicker(scopes, this);
    m_scope->setFixedWidth(160);
    row->addWidget(m_scope);

    m_search = new FlatButton(
        QStringLiteral("Search"),
        FlatButton::prominent(ResearchColors::accent(palette()), textStyleFont(TextStyle::Body), 30), this);
    m_search->setMinimumWidth(84);
    row->addWidget(m_search);

    connect(m_back, &FlatButton::clicked, this, &ResearchSearchBar::backRequested);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { Q_EMIT searchRequested(m_field->text()); });
    connect(m_search, &FlatButton::clicked, this, [this] { Q_EMIT searchRequested(m_field->text()); });
    connect(m_field, &QLineEdit::textChanged, this, &ResearchSearchBar::refresh);
    connect(m_scope, &SegmentedPicker::currentChanged, this,
            [this](int index) { m_controller->setScope(ResearchController::Scope(index)); });
    connect(m_controller.get(), &ResearchController::searchingChanged, this, &ResearchSearchBar::refresh);
    connect(m_controller.get(), &ResearchController::scopeChanged, this, &ResearchSearchBar::refresh);
    refresh();
}

bool ResearchSearchBar::eventFilter(QObject* watched, QEvent* event) {
    // Only a Down arrow with no modifier is taken. With any modifier, or for any other key, the
    // field handles the event as usual. Returning true keeps the key away from the line edit.
    if (watched == m_field && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        Q_EMIT downFromField();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ResearchSearchBar::refresh() {
    // The check applies only to the button: Return in the field emits searchRequested without it.
    m_search->setEnabled(!m_controller->searching() && ResearchText::isSearchable(m_field->text()));
    // The picker follows the controller's scope, so a scope set anywhere else is shown here as
    // well.
    m_scope->setCurrentIndex(int(m_controller->scope()));
}
