#pragma once

#include "widgets/ContentUnavailableView.h"

// Shows one state on an empty-state panel that stands for several.
inline void showPanel(ContentUnavailableView* panel, const QString& title, const QString& systemImage,
                      const QString& description) {
    panel->setSystemImage(systemImage);
    panel->setTexts(title, description);
}
