#include "CaseQuickAction.h"

namespace CaseQuickActions {

namespace {

struct Entry {
    const char* raw;
    const char* title;
    const char* icon;
    const char* path;
};

Entry entry(CaseQuickAction action) {
    switch (action) {
    case CaseQuickAction::Summary:
        return {"summary", "Summary", "doc.text.magnifyingglass", "api/case-intelligence/summary"};
    case CaseQuickAction::Timeline:
        return {"timeline", "Timeline", "calendar.day.timeline.left", "api/case-intelligence/timeline"};
    case CaseQuickAction::Contradictions:
        return {"contradictions", "Contradictions", "exclamationmark.triangle",
                "api/case-intelligence/contradictions"};
    case CaseQuickAction::HearingBrief:
        return {"hearingBrief", "Hearing Brief", "text.book.closed", "api/case-intelligence/hearing-brief"};
    }
    return {"", "", "", ""};
}

} // namespace

const QList<CaseQuickAction>& all() {
    static const QList<CaseQuickAction> actions{CaseQuickAction::Summary, CaseQuickAction::Timeline,
                                                CaseQuickAction::Contradictions,
                                                CaseQuickAction::HearingBrief};
    return actions;
}

QString rawValue(CaseQuickAction action) {
    return QString::fromLatin1(entry(action).raw);
}
QString title(CaseQuickAction action) {
    return QString::fromLatin1(entry(action).title);
}
QString icon(CaseQuickAction action) {
    return QString::fromLatin1(entry(action).icon);
}
QString path(CaseQuickAction action) {
    return QString::fromLatin1(entry(action).path);
}

} // namespace CaseQuickActions
