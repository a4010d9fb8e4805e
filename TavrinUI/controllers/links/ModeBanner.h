#pragma once

#include "pdf/InkTool.h"

#include <QString>
#include <optional>

// The one banner over the page while the pane is in a mode that changes what a selection or a
// stroke does: a waiting cross-reference before a waiting comment, both before an ink tool.
struct ModeBanner {
    enum class Kind { CrossRefBar, CommentBar, InkChip };

    Kind kind;
    QString text;
    QString systemImage; // the chip's symbol; the bars show "link"

    static std::optional<ModeBanner> choose(bool crossRefPending, bool commentPending,
                                            std::optional<InkTool> inkTool);

    bool operator==(const ModeBanner&) const = default;
};
