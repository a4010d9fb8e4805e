#include "NotesSheet.h"

#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"
#include "widgets/FlatButton.h"
#include "widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

NotesSheet::NotesSheet(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Workspace"));
    setModal(true);
    resize(420, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 10, 12, 10);
    bar->addStretch(1);
    auto* title = new ToneLabel(QStringLiteral("Workspace"), ToneLabel::Tone::Primary, this);
    title->setFont(textStyleFont(TextStyle::Headline));
    bar->addWidget(title);
    bar->addStretch(1);
    FlatButton::Look look =
        FlatButton::plain(AdaptiveColor::accentText(palette()), designFont(17, QFont::DemiBold));
    look.fillWidth = false;
    auto* done = new FlatButton(QStringLiteral("Done"), look, this);
    connect(done, &FlatButton::clicked, this, &QDialog::accept);
    bar->addWidget(done);
    column->addLayout(bar);

    m_content = new QVBoxLayout;
    column->addLayout(m_content, 1);
}

void NotesSheet::setPanel(QWidget* panel) {
    m_panel = panel;
    if (panel) {
        m_content->addWidget(panel);
        panel->show();
    }
}

QWidget* NotesSheet::takePanel() {
    QWidget* panel = m_panel;
    if (panel) {
        m_content->removeWidget(panel);
        panel->setParent(nullptr);
    }
    m_panel.clear();
    return panel;
}
