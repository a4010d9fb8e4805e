#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;

// The platform's segmented control: one segment per label, exactly one chosen. Choosing a segment
// by click or keyboard emits currentChanged; setCurrentIndex does not.
class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedPicker(const QStringList& labels, QWidget* parent = nullptr);

    int currentIndex() const;
    void setCurrentIndex(int index);
    int count() const;
    QString label(int index) const;

Q_SIGNALS:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QButtonGroup* m_group;
};
