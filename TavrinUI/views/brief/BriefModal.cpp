/*
 * Builds the brief's editing sheet: a header with bold, numbering and size buttons, a centred
 * title and Done, a one-pixel divider, then a BriefEditorView filling the rest. The buttons and
 * the Ctrl+B action call a BriefTextController the sheet creates and hands to the editor. The font
 * size is stored in the shared Settings and read back from there each time it is needed. Colours
 * are recomputed from the palette when the sheet is made and on each palette change, and an event
 * filter on the editor and Done turns a plain Escape into a click on Done.
 */
#include "BriefModal.h"

#include "BriefTextController.h"
#include "appearance/WindowAppearance.h"
#include "brief/BriefFontSize.h"
#include "core/Settings.h"
#include "design/DesignFont.h"
#include "icons/SystemIcons.h"
#include "shell/DesktopCommands.h"
#include "text/PlainText.h"
#include "widgets/FlatButton.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Icon edge in pixels, used both for the icon size and for the tinted pictogram.
constexpr int kSymbolSize = 20;
// Dynamic property holding each button's symbol name, so applyColors can tint it again.
constexpr auto kSystemImageProperty = "systemImage";

// Any modifier, Shift included, makes it something other than a plain Escape.
bool isPlainEscape(const QKeyEvent* key) {
    return key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
}

} // namespace

BriefModal::BriefModal(std::optional<QByteArray> initialRTF, BriefEditorView::ScrollBinding scrollY,
                       BriefEditorView::ChangeHandler onChange, std::function<void()> onDone,
                       std::shared_ptr<Settings> settings, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings)), m_controller(new BriefTextController(this)) {
    auto* header = new QWidget(this);
    auto* grid = new QGridLayout(header);
    grid->setContentsMargins(16, 10, 16, 10);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    m_bold = symbolButton(QStringLiteral("bold"), tr("Bold"));
    m_number = symbolButton(QStringLiteral("list.number"), tr("Numbered paragraph"));
    m_separator = new QWidget(header);
    m_separator->setFixedSize(1, 18);
    m_separator->setAutoFillBackground(true);
    m_smaller = symbolButton(QStringLiteral("textformat.size.smaller"), tr("Smaller text"));
    m_larger = symbolButton(QStringLiteral("textformat.size.larger"), tr("Larger text"));
    FlatButton::Look doneLook =
        FlatButton::prominent(palette().color(QPalette::Highlight), designFont(15, QFont::DemiBold), 30);
    // Without fillWidth, Done keeps its text width (at least 64 px) instead of stretching.
    doneLook.fillWidth = false;
    m_done = new FlatButton(tr("Done"), doneLook, header);
    m_done->setMinimumWidth(64);
    for (QWidget* item : {static_cast<QWidget*>(m_bold), static_cast<QWidget*>(m_number), m_separator,
                          static_cast<QWidget*>(m_smaller), static_cast<QWidget*>(m_larger)})
        row->addWidget(item, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_done, 0, Qt::AlignVCenter);
    grid->addLayout(row, 0, 0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title = new QLabel(tr("Brief"), header);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(textStyleFont(TextStyle::Headline));
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    titles->addWidget(m_title, 0, Qt::AlignHCenter);
    m_project = new QLabel(header);
    m_project->setTextFormat(Qt::PlainText);
    m_project->setFont(textStyleFont(TextStyle::Footnote));
    m_project->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Hidden until setProjectName gets a non-empty name.
    m_project->hide();
    titles->addWidget(m_project, 0, Qt::AlignHCenter);
    // The titles share cell (0, 0) with the button row, so they are centred on the whole header;
    // they let mouse events through so that the buttons beneath them still get clicks.
    grid->addLayout(titles, 0, 0, Qt::AlignCenter);

    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);

    // fontSize() reads m_settings, which the initializer list has already set.
    m_editor = new BriefEditorView(std::move(initialRTF), m_controller, fontSize(), std::move(scrollY),
                                   std::move(onChange), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(m_divider);
    column->addWidget(m_editor, 1);

    connect(m_bold, &QToolButton::clicked, m_controller, &BriefTextController::toggleBold);
    // Ctrl+B while the focus is anywhere in the brief, as in any word processor.
    auto* bold = new QAction(tr("Bold"), this);
    bold->setShortcuts(DesktopCommands::keys(DesktopCommands::Id::Bold));
    // The action fires while the focus is in the sheet or any of its children, not elsewhere in
    // the window.
    bold->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(bold, &QAction::triggered, m_controller, &BriefTextController::toggleBold);
    addAction(bold);
    m_bold->setToolTip(DesktopCommands::toolTip(tr("Bold"), DesktopCommands::Id::Bold));
    connect(m_number, &QToolButton::clicked, m_controller, &BriefTextController::numberParagraph);
    // Steps of 2 points; when BriefFontSize::stepped gives no size, adjustFontSize changes
    // nothing.
    connect(m_smaller, &QToolButton::clicked, this, [this] { adjustFontSize(-2); });
    connect(m_larger, &QToolButton::clicked, this, [this] { adjustFontSize(2); });
    // Escape in the brief closes it, as "Done" does: it is the innermost thing open. Taken before the
    // window's Escape, which would only end the editing.
    for (QWidget* target : {static_cast<QWidget*>(m_editor), static_cast<QWidget*>(m_done)})
        target->installEventFilter(this);
    // onDone is moved into the lambda; an empty one makes Done do nothing.
    connect(m_done, &FlatButton::clicked, this, [onDone = std::move(onDone)] {
        if (onDone)
            onDone();
    });
    updateSizeButtons();
    applyColors();
}

BriefModal::~BriefModal() = default;

void BriefModal::setProjectName(const QString& name) {
    // The full name is kept so that each resize elides from it, not from a text already shortened.
    m_projectName = name;
    m_project->setVisible(!name.isEmpty());
    m_project->setAccessibleName(name);
    m_project->setToolTip(PlainText::toolTip(name));
    elideProjectName();
}

void BriefModal::elideProjectName() {
    // Between the buttons on the leading side and "Done": a third of the header keeps clear of both.
    const int room = std::max(40, width() / 3);
    m_project->setText(m_project->fontMetrics().elidedText(m_projectName, Qt::ElideMiddle, room));
}

void BriefModal::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elideProjectName();
}

QToolButton* BriefModal::symbolButton(const QString& systemImage, const QString& label) {
    auto* button = new QToolButton(this);
    button->setProperty(kSystemImageProperty, systemImage);
    button->setIconSize(QSize(kSymbolSize, kSymbolSize));
    button->setAutoRaise(true);
    button->setAccessibleName(label);
    button->setToolTip(PlainText::toolTip(label));
    button->setFocusPolicy(Qt::NoFocus); // the caret stays in the brief
    return button;
}

double BriefModal::fontSize() const {
    return BriefFontSize::stored(*m_settings);
}

void BriefModal::adjustFontSize(double delta) {
    // A new size is stored, passed to the controller and reflected in which size buttons are
    // enabled.
    const auto next = BriefFontSize::stepped(fontSize(), delta);
    if (!next)
        return;
    BriefFontSize::store(*m_settings, *next);
    m_controller->setFontSize(*next);
    updateSizeButtons();
}

void BriefModal::updateSizeButtons() {
    const double size = fontSize();
    // Each button is enabled from BriefFontSize's bounds for the stored size.
    m_smaller->setEnabled(BriefFontSize::canShrink(size));
    m_larger->setEnabled(BriefFontSize::canGrow(size));
}

void BriefModal::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void BriefModal::paintEvent(QPaintEvent*) {
    // The sheet paints its own background from the palette, in the same colour applyColors gives
    // the editor.
    QPainter(this).fillRect(rect(), AdaptiveColor::systemBackground(palette()));
}

void BriefModal::applyColors() {
    const QPalette base = palette();
    const auto filled = [](QWidget* widget, const QColor& color) {
        QPalette p = widget->palette();
        p.setColor(QPalette::Window, color);
        widget->setPalette(p);
    };
    filled(m_divider, AdaptiveColor::separator(base));
    QPalette secondary = m_project->palette();
    secondary.setColor(QPalette::WindowText, AdaptiveColor::secondaryLabel(base));
    m_project->setPalette(secondary);
    filled(m_separator, AdaptiveColor::separator(base));
    // The editor gets the sheet's palette with its window and base set to the system background,
    // so its text area matches the sheet.
    QPalette own = base;
    own.setColor(QPalette::Window, AdaptiveColor::systemBackground(base));
    own.setColor(QPalette::Base, AdaptiveColor::systemBackground(base));
    m_editor->setPalette(own);
    // The theme's pictograms are drawn for a light background: tint them with the text colour.
    for (QToolButton* button : {m_bold, m_number, m_smaller, m_larger})
        button->setIcon(SystemIcons::tinted(button->property(kSystemImageProperty).toString(), kSymbolSize,
                                            AdaptiveColor::label(base), devicePixelRatioF()));
    FlatButton::Look look = m_done->look();
    // Only Done's fill follows the new highlight colour; the rest of its look stays as built.
    look.fill = base.color(QPalette::Highlight);
    m_done->setLook(look);
}

bool BriefModal::eventFilter(QObject* watched, QEvent* event) {
    // ShortcutOverride is accepted as well, so no window-level Escape shortcut takes the key; the
    // KeyPress that follows clicks Done once.
    const bool shortcut = event->type() == QEvent::ShortcutOverride;
    if ((shortcut || event->type() == QEvent::KeyPress) && isPlainEscape(static_cast<QKeyEvent*>(event))) {
        event->accept();
        if (!shortcut)
            m_done->click();
        // Returning true keeps the editor's own Escape, which would only clear its focus, from
        // running.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
