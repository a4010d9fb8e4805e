#pragma once

#include "pdf/ReaderMenuAction.h"
#include "pdf/SelectionInfo.h"

#include <QHash>
#include <functional>

// The one place a selection-menu action goes: one handler per action. The reading pane installs
// its own (highlight, remove highlight, link); the passage actions install or replace theirs
// (comment, excerpt, link here). An action without a handler does nothing.
class MenuActionRouter {
public:
    using Handler = std::function<void(const SelectionInfo&)>;

    void setHandler(ReaderMenuAction action, Handler handler);
    bool hasHandler(ReaderMenuAction action) const { return m_handlers.contains(action); }
    void dispatch(ReaderMenuAction action, const SelectionInfo& selection) const;

private:
    QHash<ReaderMenuAction, Handler> m_handlers;
};
