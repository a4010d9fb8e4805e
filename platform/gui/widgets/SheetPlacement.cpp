#include "SheetPlacement.h"

#include <QWidget>
#include <algorithm>

namespace SheetPlacement {

void centerOver(QWidget* sheet, const QWidget* over) {
    if (!sheet || !over || !over->isVisible())
        return;
    sheet->ensurePolished();
    const QSize size =
        sheet->testAttribute(Qt::WA_Resized)
            ? sheet->size()
            : sheet->sizeHint().expandedTo(sheet->minimumSize()).boundedTo(sheet->maximumSize());
    const QRect area(over->mapToGlobal(QPoint(0, 0)), over->size());
    const QWidget* window = over->window();
    const QRect bounds(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QPoint centred = area.center() - QPoint(size.width() / 2, size.height() / 2);
    const int x =
        std::clamp(centred.x(), bounds.left(), std::max(bounds.left(), bounds.right() + 1 - size.width()));
    const int y =
        std::clamp(centred.y(), bounds.top(), std::max(bounds.top(), bounds.bottom() + 1 - size.height()));
    sheet->move(x, y);
}

} // namespace SheetPlacement
