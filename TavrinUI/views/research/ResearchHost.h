#pragma once

#include "core/BackendContext.h"

#include <QString>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class ContentUnavailableView;
class FlatButton;
class QNetworkAccessManager;
class ResearchController;
class ResearchView;

// What the main window shows in research mode: the research screen with a new controller for the
// selected project, or, without a backend context or without a selected project, a notice with a
// "Back to Library" button. Made each time research mode is entered and dropped when it is left, so
// every visit starts empty.
class ResearchHost : public QWidget {
    Q_OBJECT

public:
    struct Project {
        QUuid id;
        QString title;
    };

    // onDone: leaves research mode. A judgment saved into the project is reported by the controller's
    // saved() signal.
    ResearchHost(std::optional<BackendContext> context, std::optional<Project> project,
                 std::function<void()> onDone, QWidget* parent = nullptr,
                 QNetworkAccessManager* network = nullptr);

    ResearchView* screen() const { return m_screen; } // null while a notice shows
    // The screen's controller; null while a notice shows.
    std::shared_ptr<ResearchController> controller() const;
    ContentUnavailableView* notice() const { return m_notice; }
    FlatButton* backButton() const { return m_back; }

private:
    ResearchView* m_screen = nullptr;
    ContentUnavailableView* m_notice = nullptr;
    FlatButton* m_back = nullptr;
};
