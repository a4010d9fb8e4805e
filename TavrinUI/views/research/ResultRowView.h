#pragma once

#include "sync/api/CaseCard.h"

#include <QWidget>

class LineClampLabel;
class QLabel;

// One result of a case-law search: title (two lines at most), the court badge with the date and
// citation, and the row summary (four lines at most). The whole row is one button.
class ResultRowView : public QWidget {
    Q_OBJECT

public:
    explicit ResultRowView(const CaseCard& card, QWidget* parent = nullptr);

    const CaseCard& card() const { return m_card; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QString titleText() const;
    QString badgeText() const;
    // The badge's fill: purple for "SC", teal otherwise.
    QColor badgeColor() const;
    QString summaryText() const; // empty when the row has no summary line

Q_SIGNALS:
    void clicked();
    // Up (-1) or Down (+1) on the row: the list moves the focus.
    void stepRequested(int by);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CaseCard m_card;
    bool m_selected = false;
    LineClampLabel* m_title;
    QLabel* m_badge;
    LineClampLabel* m_summary = nullptr;
};
