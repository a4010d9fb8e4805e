#pragma once

#include <QWidget>

class ElidingLabel;
class QLabel;
class QToolButton;

// The thin bar above a linked project's documents: the link pictogram, the case number as plain
// text and the "Linked case options" menu ("Change case…", "Unlink case").
class LinkedCaseBar : public QWidget {
    Q_OBJECT

public:
    explicit LinkedCaseBar(QWidget* parent = nullptr);

    void setCaseNumber(const QString& cnr);
    QString caseNumber() const;
    QToolButton* optionsButton() const { return m_options; }

Q_SIGNALS:
    void changeCaseRequested();
    void unlinkRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QLabel* m_link;
    ElidingLabel* m_number;
    QToolButton* m_options;
};
