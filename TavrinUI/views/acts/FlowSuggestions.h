#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class FlatButton;

// Suggestion chips laid out in lines (ActsTexts::flowRows), each line starting at the leading
// edge. Tapping a chip calls onTap with its text.
class FlowSuggestions : public QWidget {
    Q_OBJECT

public:
    FlowSuggestions(const QStringList& items, std::function<void(const QString&)> onTap,
                    QWidget* parent = nullptr);
    QList<FlatButton*> chips() const { return m_chips; }

private:
    QList<FlatButton*> m_chips;
};
