#pragma once

class QWidget;

// Where a sheet (a dialog a part of the window opens) stands: centred over the part that opened it,
// as far as the window leaves room, rather than over the middle of the whole window, where it would
// hang over columns that have nothing to do with it.
namespace SheetPlacement {

// Moves `sheet`, not yet shown, to the centre of `over`, shifted as little as needed to lie within
// `over`'s window (a sheet wider than the window keeps the window's left edge).
void centerOver(QWidget* sheet, const QWidget* over);

} // namespace SheetPlacement
