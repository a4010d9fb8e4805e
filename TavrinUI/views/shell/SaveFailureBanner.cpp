#include "SaveFailureBanner.h"

#include "design/DesignFont.h"
#include "icons/SystemIcons.h"
#include "library/ReaderModel.h"
#include "widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QLabel>

SaveFailureBanner::SaveFailureBanner(ReaderModel* model, QWidget* parent) : BannerStrip(QColor(255, 59, 48), QColor(255, 69, 58), 0.16, parent), m_model(model) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(10);
    auto* warning = new QLabel(this);
    warning->setPixmap(SystemIcons::icon(QStringLiteral("exclamationmark.triangle.fill")).pixmap(16, 16));
    m_note = new ToneLabel(QString(), ToneLabel::Tone::Primary, this);
    m_note->setFont(textStyleFont(TextStyle::Footnote));
    m_note->setWordWrap(true);
    layout->addWidget(warning, 0, Qt::AlignVCenter);
    layout->addWidget(m_note, 1, Qt::AlignVCenter);
    if (m_model)
        connect(m_model, &ReaderModel::saveFailureChanged, this, &SaveFailureBanner::refresh);
    refresh();
}

QString SaveFailureBanner::text() const {
    return m_note->text();
}

void SaveFailureBanner::refresh() {
    const std::optional<QString> failure = m_model ? m_model->saveFailure() : std::nullopt;
    m_note->setText(failure.value_or(QString()));
    setVisible(failure.has_value());
}
