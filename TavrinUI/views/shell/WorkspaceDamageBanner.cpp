#include "WorkspaceDamageBanner.h"

#include "design/DesignFont.h"
#include "icons/SystemIcons.h"
#include "library/ReaderModel.h"
#include "widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

WorkspaceDamageBanner::WorkspaceDamageBanner(ReaderModel* model, QWidget* parent)
    : BannerStrip(QColor(255, 149, 0), QColor(255, 159, 10), 0.18, parent), m_model(model) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(10);
    auto* warning = new QLabel(this);
    warning->setPixmap(SystemIcons::icon(QStringLiteral("exclamationmark.triangle.fill")).pixmap(16, 16));
    m_note = new ToneLabel(QString(), ToneLabel::Tone::Primary, this);
    m_note->setFont(textStyleFont(TextStyle::Footnote));
    m_note->setWordWrap(true);
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_dismiss = new QPushButton(QStringLiteral("Dismiss"), this);
    m_dismiss->setFlat(true);
    m_dismiss->setCursor(Qt::PointingHandCursor);
    m_dismiss->setFont(designFont(textStyleDesignPoints(TextStyle::Footnote), QFont::DemiBold));
    QPalette tint = m_dismiss->palette();
    tint.setColor(QPalette::ButtonText, tint.color(QPalette::Highlight));
    m_dismiss->setPalette(tint);
    layout->addWidget(warning, 0, Qt::AlignVCenter);
    layout->addWidget(m_note, 1, Qt::AlignVCenter);
    layout->addSpacing(8);
    layout->addWidget(m_dismiss, 0, Qt::AlignVCenter);
    connect(m_dismiss, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->dismissWorkspaceDamage();
    });
    if (m_model) {
        connect(m_model, &ReaderModel::workspaceDamageChanged, this, &WorkspaceDamageBanner::refresh);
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
