#pragma once

#include "library/LibraryProject.h"

#include <QList>

// The order the sidebar lists projects in: by title as people sort words (letters without regard
// to case, numbers by value: "Matter 2" before "Matter 10"), then by id. Both are the same on every
// computer of the account, so the list reads the same on each, whatever order the projects reached
// this computer's library in.
namespace ProjectOrder {

QList<LibraryProject> sorted(QList<LibraryProject> projects);

} // namespace ProjectOrder
