#pragma once

#include <QStringList>
#include <QWidget>

class QPushButton;

// Tappable labels in exactly two rows, never wrapped by width: the first row takes the first half
// (the extra one of an odd count), the second the rest, each at the leading edge.
class FlowChips : public QWidget {
    Q_OBJECT

public:
    explicit FlowChips(QStringList items, QWidget* parent = nullptr);

    static std::pair<QStringList, QStringList> rows(const QStringList& items);
    QList<QPushButton*> chips() const { return m_chips; }

Q_SIGNALS:
    void tapped(const QString& item);

private:
    QList<QPushButton*> m_chips;
};
