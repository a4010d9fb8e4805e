#include "sync/workspace/WorkspaceObjectKind.h"

#include "sync/workspace/EnumText.h"

namespace {
constexpr EnumTexts<WorkspaceObjectKind, 10> kTexts{{{WorkspaceObjectKind::highlight, u"highlight"},
                                                     {WorkspaceObjectKind::underline, u"underline"},
                                                     {WorkspaceObjectKind::strikeout, u"strikeout"},
                                                     {WorkspaceObjectKind::excerpt, u"excerpt"},
                                                     {WorkspaceObjectKind::comment, u"comment"},
                                                     {WorkspaceObjectKind::ink, u"ink"},
                                                     {WorkspaceObjectKind::group, u"group"},
                                                     {WorkspaceObjectKind::callout, u"callout"},
                                                     {WorkspaceObjectKind::brief, u"brief"},
                                                     {WorkspaceObjectKind::bookmark, u"bookmark"}}};
} // namespace

QString rawValue(WorkspaceObjectKind value) {
    return enumText(kTexts, value);
}

std::optional<WorkspaceObjectKind> parseWorkspaceObjectKind(QStringView text) {
    return enumFromText(kTexts, text);
}

size_t qHash(WorkspaceObjectKind value, size_t seed) noexcept {
    return qHash(rawValue(value), seed);
}
