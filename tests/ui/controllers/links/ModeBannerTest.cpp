#include "links/ModeBanner.h"

#include <gtest/gtest.h>

namespace {

TEST(ModeBanner, AWaitingCrossReferenceWinsOverAWaitingCommentAndBothOverAnInkTool) {
    using Kind = ModeBanner::Kind;
    struct Case {
        bool crossRef, comment;
        std::optional<InkTool> tool;
        std::optional<Kind> kind;
        const char* text;
    };
    const Case cases[] = {
        {false, false, std::nullopt, std::nullopt, ""},
        {true, true, InkTool::Pen, Kind::CrossRefBar, "Select the text to link to, then click Link here"},
        {false, true, InkTool::Pen, Kind::CommentBar,
         "Select the text to add to the comment, then click Link here"},
        {false, false, InkTool::Pen, Kind::InkChip, "Drawing with pen — click or press Esc to stop"},
        {false, false, InkTool::Highlighter, Kind::InkChip, "Highlighter — click or press Esc to stop"},
    };
    for (const Case& c : cases) {
        const auto banner = ModeBanner::choose(c.crossRef, c.comment, c.tool);
        ASSERT_EQ(banner.has_value(), c.kind.has_value());
        if (!banner)
            continue;
        EXPECT_EQ(banner->kind, *c.kind);
        EXPECT_EQ(banner->text, QString::fromUtf8(c.text));
    }
    EXPECT_EQ(ModeBanner::choose(false, false, InkTool::Highlighter)->systemImage,
              QStringLiteral("highlighter"));
}

} // namespace
