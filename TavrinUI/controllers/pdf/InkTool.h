#pragma once

// The ink tool in use while drawing over the page.
enum class InkTool { Pen, Highlighter };
