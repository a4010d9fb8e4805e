#pragma once

#include <QtGlobal>

class Settings;

// This computer's number as a writer of the workspaces' free text (WorkspaceController::setDevice):
// made once, at random, and kept in the program's settings, never in Documents (a folder kept in step
// between computers would give two of them one number).
namespace TextWriterNumber {

inline constexpr const char* kKey = "sync/textWriter";

// The stored number; a new one, stored, when there is none or it is not one.
quint64 of(Settings& settings);

} // namespace TextWriterNumber
