#pragma once

#include <QList>
#include <QString>

// The four case-intelligence actions, in the order the assistant lists them.
enum class CaseQuickAction { Summary, Timeline, Contradictions, HearingBrief };

namespace CaseQuickActions {

const QList<CaseQuickAction>& all();
QString rawValue(CaseQuickAction action);
// The chip label, also the text of the question the action adds to the chat.
QString title(CaseQuickAction action);
// The system image name of its chip.
QString icon(CaseQuickAction action);
// The backend path it posts to.
QString path(CaseQuickAction action);

} // namespace CaseQuickActions
