#pragma once

#include "core/Clock.h"
#include "shell/ReadingPanePlace.h"

#include <QSettings>
#include <memory>

class QWidget;
class ReaderDetail;
class ReaderShellState;

// Builds the reading pane the window shell shows for the selected document, or gives the pane shown
// a model of the new document when both belong to one project, from the shell's state and the library: the
// project's documents and workspace, the pending navigation when it names the document, the backend context,
// the linked case, the shell's requests, and the shell's notes, brief and link-mode values (the state's
// ReaderBindings, shared by every pane).
namespace ReaderPaneFactory {

// The bindings live as long as `state`; `settings` null: the application's settings.
ReadingPanePlace::Factory make(ReaderShellState& state, std::shared_ptr<QSettings> settings = nullptr);

// The notes panel of a pane, its card actions handed to the pane's comments.
QWidget* notesPanelFor(ReaderDetail& pane, std::shared_ptr<Clock> clock);

} // namespace ReaderPaneFactory
