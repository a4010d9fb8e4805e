#pragma once

#include "research/ResearchController.h"

#include <QWidget>
#include <memory>

class FlatButton;
class QLineEdit;
class SegmentedPicker;

// The row across the top of the research screen: "Library", the search field, the scope picker
// and "Search". Return in the field always asks for a search (the controller's guards decide);
// the button is enabled only for a searchable query while no search runs.
class ResearchSearchBar : public QWidget {
    Q_OBJECT

public:
    ResearchSearchBar(std::shared_ptr<ResearchController> controller, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    FlatButton* searchButton() const { return m_search; }
    FlatButton* backButton() const { return m_back; }
    SegmentedPicker* scopePicker() const { return m_scope; }

Q_SIGNALS:
    void searchRequested(const QString& query);
    void backRequested();
    // Down in the field: the results take the focus.
    void downFromField();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    std::shared_ptr<ResearchController> m_controller;
    FlatButton* m_back;
    QLineEdit* m_field;
    SegmentedPicker* m_scope;
    FlatButton* m_search;
};
