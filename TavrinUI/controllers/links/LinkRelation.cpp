#include "links/LinkRelation.h"

#include <array>
#include <utility>

namespace LinkRelations {

namespace {

struct KeywordGroup {
    LinkRelation relation;
    std::array<const char*, 6> keywords; // null-terminated early when a group has fewer
};

// Tried in this order; the first group with a keyword anywhere in the label wins, so a
// label naming two relations is settled by the group order, not by the word order.
constexpr std::array<KeywordGroup, 4> groups{{
    {LinkRelation::Contradicts, {"contradict", "overrul", "against", "conflict", nullptr, nullptr}},
    {LinkRelation::Distinguishes, {"distinguish", "compare", nullptr, nullptr, nullptr, nullptr}},
    {LinkRelation::Supports, {"follow", "relied", "relies", "same point", "support", "approv"}},
    {LinkRelation::Explains, {"explain", "see also", "refer", nullptr, nullptr, nullptr}},
}};

} // namespace

LinkRelation classify(const std::optional<QString>& label) {
    if (!label)
        return LinkRelation::None;
    // QString::toLower is the full Unicode mapping and ignores the user's locale. Blanks are
    // deliberately kept: a label of blanks is not empty and simply matches no keyword.
    const QString lower = label->toLower();
    if (lower.isEmpty())
        return LinkRelation::None;
    for (const auto& group : groups)
        for (const char* keyword : group.keywords)
            if (keyword && lower.contains(QLatin1String(keyword)))
                return group.relation;
    return LinkRelation::None;
}

QColor color(LinkRelation relation) {
    const auto rgb = [](double r, double g, double b) {
        return QColor::fromRgbF(float(r), float(g), float(b), 1.0f);
    };
    switch (relation) {
    case LinkRelation::Supports:
        return rgb(0.13, 0.60, 0.33);
    case LinkRelation::Contradicts:
        return rgb(0.80, 0.20, 0.20);
    case LinkRelation::Distinguishes:
        return rgb(0.85, 0.53, 0.10);
    case LinkRelation::Explains:
        return rgb(0.13, 0.44, 0.78);
    case LinkRelation::None:
        break;
    }
    return rgb(0.55, 0.35, 0.75);
}

QColor color(const std::optional<QString>& label) {
    return color(classify(label));
}

} // namespace LinkRelations
