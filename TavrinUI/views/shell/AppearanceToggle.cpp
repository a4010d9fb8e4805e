#include "AppearanceToggle.h"

#include "icons/SystemIcons.h"
#include "shell/AppearanceToggleLook.h"
#include "shell/ReaderShellState.h"
#include "text/PlainText.h"

#include <QContextMenuEvent>
#include <QMenu>

AppearanceToggle::AppearanceToggle(ReaderShellState* state, QWidget* parent)
    : QToolButton(parent), m_state(state) {
    setAutoRaise(true);
    setIconSize(QSize(18, 18));
    m_followSystem = new QAction(SystemIcons::icon(QStringLiteral("circle.lefthalf.filled")),
                                 QStringLiteral("Follow System"), this);
    connect(m_followSystem, &QAction::triggered, this, [this] {
        if (m_state)
            m_state->followSystemAppearance();
    });
    connect(this, &QToolButton::clicked, this, [this] {
        if (m_state)
            m_state->toggleAppearance();
    });
    if (m_state)
        connect(m_state, &ReaderShellState::appearanceModeChanged, this, &AppearanceToggle::refresh);
    refresh();
}

void AppearanceToggle::refresh() {
    const AppearanceToggleLook look = AppearanceToggleLook::forMode(m_state ? m_state->appearanceMode() : 0);
    m_systemImage = look.systemImage;
    // The theme's own colours: a one-colour silhouette would make the sun and the moon alike.
    setIcon(SystemIcons::icon(look.systemImage));
    setToolTip(PlainText::toolTip(look.helpText));
    setAccessibleName(look.accessibleName);
    m_followSystem->setEnabled(look.followSystemEnabled);
}

void AppearanceToggle::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(m_followSystem);
    menu.exec(event->globalPos());
}
