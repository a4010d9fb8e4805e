#pragma once

#include "research/ResearchController.h"

#include <QWidget>
#include <functional>
#include <memory>

class ActivitySpinner;
class FlatButton;
class LineClampLabel;
class QLabel;

// The footer of the judgment column: what saving does or did, and the button that saves the picked
// judgment into the project. A successful save calls onSaved with the project it went into, also
// when the screen has gone by then (the save's task holds the controller and the callback, not the
// footer).
class JudgmentSaveFooter : public QWidget {
    Q_OBJECT

public:
    JudgmentSaveFooter(std::shared_ptr<ResearchController> controller, std::function<void(QUuid)> onSaved,
                       QWidget* parent = nullptr);

    FlatButton* saveButton() const { return m_button; }
    QString statusText() const;
    bool showsSpinner() const;

private:
    void refresh();
    void save();

    std::shared_ptr<ResearchController> m_controller;
    std::function<void(QUuid)> m_onSaved;
    QLabel* m_icon;
    LineClampLabel* m_status;
    FlatButton* m_button;
    ActivitySpinner* m_spinner;
};
