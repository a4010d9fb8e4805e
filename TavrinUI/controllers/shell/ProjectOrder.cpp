#include "ProjectOrder.h"

#include <QCollator>
#include <algorithm>

namespace ProjectOrder {

QList<LibraryProject> sorted(QList<LibraryProject> projects) {
    // A fixed locale: the order must not differ between two computers set up in other languages.
    QCollator collator{QLocale(QLocale::English, QLocale::India)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::stable_sort(projects.begin(), projects.end(), [&](const LibraryProject& a, const LibraryProject& b) {
        const int byTitle = collator.compare(a.title, b.title);
        if (byTitle != 0)
            return byTitle < 0;
        return a.id.toString() < b.id.toString();
    });
    return projects;
}

} // namespace ProjectOrder
