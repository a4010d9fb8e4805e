#pragma once

#include <QWidget>

class ActivitySpinner;
class ToneLabel;

// The capsule at the foot of the documents column while the project's offline copies are being
// made: a spinning indicator and "Saving 3 of 12 for offline…".
class OfflineProgressPill : public QWidget {
    Q_OBJECT

public:
    explicit OfflineProgressPill(QWidget* parent = nullptr);

    void setProgress(qint64 completed, qint64 total);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ActivitySpinner* m_spinner;
    ToneLabel* m_label;
};
