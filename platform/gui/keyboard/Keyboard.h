#pragma once

class QWidget;

// Putting the keyboard away from any text input. On a touch screen this is the "Done" button above
// the on-screen keyboard; a desktop has no such keyboard, so here it is the Escape key while a text
// input inside the view is being edited: it ends the editing (the input loses the focus) and saves
// nothing itself; inputs that save on change or on focus loss do so by their own rules.
namespace Keyboard {

// Whatever holds the focus gives it up when it is a text input; anything else keeps it.
void dismiss();

// Escape ends text editing anywhere inside `view`. Outside text inputs Escape keeps its own meaning
// (closing a dialog, leaving a mode).
void addDoneButton(QWidget* view);

} // namespace Keyboard
