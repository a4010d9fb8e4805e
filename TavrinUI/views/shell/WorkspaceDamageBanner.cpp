/*
 * Builds the damage strip from the shared warning row plus a Dismiss button. It mirrors
 * ReaderModel::workspaceDamage() into the note: refresh runs at construction and whenever the
 * damage or the workspaces change, and the strip shows only while a sentence is reported.
 */
#include "WorkspaceDamageBanner.h"

#include "appearance/WindowAppearance.h"
#include "design/DesignFont.h"
#include "library/ReaderModel.h"
#include "widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <tuple>

WorkspaceDamageBanner::WorkspaceDamageBanner(ReaderModel* model, QWidget* parent)
    : BannerStrip(QColor(255, 149, 0), QColor(255, 159, 10), 0.18, parent), m_model(model) {
    QHBoxLayout* layout;
    std::tie(layout, m_note) = addWarningRow();
    // The note is selectable by mouse, so the user can copy the sentence, which says where the
    // damaged files are kept.
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_dismiss = new QPushButton(QStringLiteral("Dismiss"), this);
    m_dismiss->setFlat(true);
    m_dismiss->setCursor(Qt::PointingHandCursor);
    m_dismiss->setFont(designFont(textStyleDesignPoints(TextStyle::Footnote), QFont::DemiBold));
    QPalette tint = m_dismiss->palette();
    tint.setColor(QPalette::ButtonText, AdaptiveColor::accentText(tint));
    m_dismiss->setPalette(tint);
    layout->addSpacing(8);
    layout->addWidget(m_dismiss, 0, Qt::AlignVCenter);
    connect(m_dismiss, &QPushButton::clicked, this, [this] {
        // Dismiss only tells the model. The strip is hidden by refresh when the model reports, not
        // here.
        if (m_model)
            m_model->dismissWorkspaceDamage();
    });
    if (m_model) {
        connect(m_model, &ReaderModel::workspaceDamageChanged, this, &WorkspaceDamageBanner::refresh);
        // refresh also runs on workspacesChanged, so the note is read again whenever the
        // workspaces change.
        connect(m_model, &ReaderModel::workspacesChanged, this, &WorkspaceDamageBanner::refresh);
    }
    refresh();
}

QString WorkspaceDamageBanner::text() const {
    return m_note->text();
}

void WorkspaceDamageBanner::refresh() {
    const std::optional<QString> damage = m_model ? m_model->workspaceDamage() : std::nullopt;
    m_note->setText(damage.value_or(QString()));
    setVisible(damage.has_value());
}
