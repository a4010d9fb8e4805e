/*
 * Keeps each link kind's text in one table, used both to write a kind and to parse one, so the two
 * directions cannot disagree.
 */
#include "sync/workspace/WorkspaceLinkKind.h"

#include "sync/workspace/EnumText.h"

namespace {
constexpr EnumTexts<WorkspaceLinkKind, 4> kTexts{{{WorkspaceLinkKind::inkLink, u"ink_link"},
                                                  {WorkspaceLinkKind::reference, u"reference"},
                                                  {WorkspaceLinkKind::mindmap, u"mindmap"},
                                                  {WorkspaceLinkKind::reply, u"reply"}}};
} // namespace

QString rawValue(WorkspaceLinkKind value) {
    return enumText(kTexts, value);
}

std::optional<WorkspaceLinkKind> parseWorkspaceLinkKind(QStringView text) {
    return enumFromText(kTexts, text);
}

// Hashing the text makes a kind hash exactly as its text would with the same seed.
size_t qHash(WorkspaceLinkKind value, size_t seed) noexcept {
    return qHash(rawValue(value), seed);
}
