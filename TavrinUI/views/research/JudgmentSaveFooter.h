#pragma once

#include "research/ResearchController.h"

#include <QWidget>
#include <memory>

class ActivitySpinner;
class FlatButton;
class LineClampLabel;
class QLabel;

// The footer of the judgment column: what saving does or did, and the button that saves the picked
// judgment into the project. The controller reports a successful save (ResearchController::saved),
// also when the screen has gone by then: the save's task holds the controller, not the footer.
class JudgmentSaveFooter : public QWidget {
    Q_OBJECT

public:
    explicit JudgmentSaveFooter(std::shared_ptr<ResearchController> controller, QWidget* parent = nullptr);

    FlatButton* saveButton() const { return m_button; }
    QString statusText() const;
    bool showsSpinner() const;

private:
    void refresh();
    void save();

    std::shared_ptr<ResearchController> m_controller;
    QLabel* m_icon;
    LineClampLabel* m_status;
    FlatButton* m_button;
    ActivitySpinner* m_spinner;
};
