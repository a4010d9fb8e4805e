#pragma once

#include "core/Clock.h"
#include "core/Settings.h"
#include "shell/ReadingPanePlace.h"

#include <memory>

class QWidget;
class ReaderDetail;
class ReaderShellState;

// Builds the reading pane the window shell shows for the selected document, or gives the pane shown
// a model of the new document when both belong to one project, from the shell's state and the library: the
// project's documents and workspace, the pending navigation when it names the document, the backend context,
// the linked case, and the shell's notes, brief and link-mode values (the state's ReaderBindings, shared
// by every pane). A pane's requests (ReaderDetail's request signals) go to the shell's state, connected
// once when the pane is built.
namespace ReaderPaneFactory {

// The bindings live as long as `state`; `settings` null: the application's settings.
ReadingPanePlace::Factory make(ReaderShellState& state, std::shared_ptr<Settings> settings = nullptr);

// The notes panel of a pane, its card actions handed to the comments of the document the pane shows
// when they come.
QWidget* notesPanelFor(ReaderDetail& pane, std::shared_ptr<Clock> clock);

} // namespace ReaderPaneFactory
