#pragma once

#include "widgets/ToneLabel.h"

// A one-line plain-text label that cuts its text with "…" when it is wider than the label; the full
// text stays in text() and in the tooltip.
class ElidingLabel : public ToneLabel {
    Q_OBJECT

public:
    explicit ElidingLabel(const QString& text = {}, Tone tone = Tone::Primary, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_full;
};
