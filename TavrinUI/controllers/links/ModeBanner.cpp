#include "links/ModeBanner.h"

std::optional<ModeBanner> ModeBanner::choose(bool crossRefPending, bool commentPending, std::optional<InkTool> inkTool) {
    if (crossRefPending)
        return ModeBanner{Kind::CrossRefBar, QStringLiteral("Select the text to link to, then tap Link here"),
                          QStringLiteral("link")};
    if (commentPending)
        return ModeBanner{Kind::CommentBar, QStringLiteral("Select the text to add to the comment, then tap Link here"),
                          QStringLiteral("link")};
    if (inkTool == InkTool::Pen)
        return ModeBanner{Kind::InkChip, QStringLiteral("Drawing with pen — tap to stop"), QStringLiteral("pencil.tip")};
    if (inkTool == InkTool::Highlighter)
        return ModeBanner{Kind::InkChip, QStringLiteral("Highlighter — tap to stop"), QStringLiteral("highlighter")};
    return std::nullopt;
}
