#include "AskSourceTarget.h"

#include <QStringList>
#include <algorithm>

namespace AskSourceTarget {

std::optional<qsizetype> documentIndex(const QList<QString>& titles, const QString& name) {
    if (name.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < titles.size(); ++i)
        if (titles[i] == name)
            return i;
    for (qsizetype i = 0; i < titles.size(); ++i)
        if (!titles[i].isEmpty() && (titles[i].contains(name) || name.contains(titles[i])))
            return i;
    return std::nullopt;
}

int pageIndex(int page, int pageCount) {
    const int index = std::max(page - 1, 0);
    return pageCount > 0 ? std::min(index, pageCount - 1) : index;
}

QString label(qsizetype index, const QString& name, const QList<int>& pages) {
    QString text = QStringLiteral("[%1] ").arg(index + 1) + name;
    if (!pages.isEmpty()) {
        QStringList numbers;
        for (int page : pages)
            numbers.append(QString::number(page));
        text += QStringLiteral(" · p.") + numbers.join(u',');
    }
    return text;
}

} // namespace AskSourceTarget
