#include "MenuActionRouter.h"

void MenuActionRouter::setHandler(ReaderMenuAction action, Handler handler) {
    if (handler)
        m_handlers.insert(action, std::move(handler));
    else
        m_handlers.remove(action);
}

void MenuActionRouter::dispatch(ReaderMenuAction action, const SelectionInfo& selection) const {
    if (const auto it = m_handlers.constFind(action); it != m_handlers.cend())
        (*it)(selection);
}
