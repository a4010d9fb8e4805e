#pragma once

#include <QString>

// How the forms measure and tidy what a person typed.
namespace InputText {

// Characters as a person sees them (grapheme clusters): "é" written as e + combining accent and a
// flag made of two regional indicators count as one each.
qsizetype characterCount(const QString& text);

// Removes spaces, tabs and every other Unicode space separator at both ends; line breaks stay.
QString trimmedHorizontally(const QString& text);

} // namespace InputText
