#include "links/ModeBanner.h"

std::optional<ModeBanner> ModeBanner::choose(bool crossRefPending, bool commentPending,
                                             std::optional<InkTool> inkTool) {
    if (crossRefPending)
        return ModeBanner{Kind::CrossRefBar,
                          QStringLiteral("Select the text to link to, then click Link here"),
                          QStringLiteral("link")};
    if (commentPending)
        return ModeBanner{Kind::CommentBar,
                          QStringLiteral("Select the text to add to the comment, then click Link here"),
                          QStringLiteral("link")};
    if (inkTool == InkTool::Pen)
        return ModeBanner{Kind::InkChip, QStringLiteral("Drawing with pen — click or press Esc to stop"),
                          QStringLiteral("pencil.tip")};
    if (inkTool == InkTool::Highlighter)
        return ModeBanner{Kind::InkChip, QStringLiteral("Highlighter — click or press Esc to stop"),
                          QStringLiteral("highlighter")};
    return std::nullopt;
}
