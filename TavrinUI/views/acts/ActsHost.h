#pragma once

#include "acts/ActsScreenState.h"
#include "core/BackendContext.h"

#include <QWidget>
#include <optional>

class ActsSearchView;
class ContentUnavailableView;
class FlatButton;

// What the main window shows in statute mode: the statute screen with a new controller, or, without
// a backend context, the notice "Sign in to search Acts" with a "Back to Library" button (which calls
// options.onDone). Made each time statute mode is entered and dropped when it is left, so every visit
// starts afresh. The shell passes, in options: the project selected at that moment as
// saveTargetProject, onDidSave (refresh the documents of the project selected when it is called),
// showSaveAction (so that "Save to project" appears) and onDone (leave statute mode).
class ActsHost : public QWidget {
    Q_OBJECT

public:
    ActsHost(std::optional<BackendContext> context, ActsScreenOptions options, QWidget* parent = nullptr);

    ActsSearchView* screen() const { return m_screen; } // null while the notice shows
    ContentUnavailableView* notice() const { return m_notice; }
    FlatButton* backButton() const { return m_back; }

private:
    ActsSearchView* m_screen = nullptr;
    ContentUnavailableView* m_notice = nullptr;
    FlatButton* m_back = nullptr;
};
