#include "InkStrokeStyle.h"

namespace InkStrokeStyle {

InkStroke stroke(InkTool tool, QList<QPointF> pagePoints) {
    const bool highlighter = tool == InkTool::Highlighter;
    return InkStroke{.points = std::move(pagePoints),
                     .width = highlighter ? 18.0 : 3.0,
                     .colorHex = highlighter ? QStringLiteral("#FFD60A") : QStringLiteral("#0A84FF"),
                     .isHighlighter = highlighter};
}

} // namespace InkStrokeStyle
