#pragma once

// The passage actions of the selection menu. Copy is handled inside the view and has no case.
enum class ReaderMenuAction { Highlight, Comment, Excerpt, Link, LinkHere, RemoveHighlight };
