/*
 * Mirrors ReaderModel::saveFailure() into the warning row. refresh runs at construction and on
 * each saveFailureChanged, setting the sentence and showing the strip only while a failure is
 * reported.
 */
#include "SaveFailureBanner.h"

#include "library/ReaderModel.h"
#include "widgets/ToneLabel.h"

SaveFailureBanner::SaveFailureBanner(ReaderModel* model, QWidget* parent)
    : BannerStrip(QColor(255, 59, 48), QColor(255, 69, 58), 0.16, parent), m_model(model) {
    m_note = addWarningRow().second;
    if (m_model)
        connect(m_model, &ReaderModel::saveFailureChanged, this, &SaveFailureBanner::refresh);
    refresh();
}

QString SaveFailureBanner::text() const {
    return m_note->text();
}

void SaveFailureBanner::refresh() {
    // Without a model, no failure is reported and the strip stays hidden.
    const std::optional<QString> failure = m_model ? m_model->saveFailure() : std::nullopt;
    m_note->setText(failure.value_or(QString()));
    setVisible(failure.has_value());
}
