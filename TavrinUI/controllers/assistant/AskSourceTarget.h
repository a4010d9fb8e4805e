#pragma once

#include <QList>
#include <QString>
#include <optional>

// Where a cited source opens: the project document it names and the page to show.
namespace AskSourceTarget {

// The position of the first title equal to name; failing that, of the first title that contains
// name or is contained in it (letter case counts). Empty names and titles never match: an empty
// text is contained in every title.
std::optional<qsizetype> documentIndex(const QList<QString>& titles, const QString& name);
// The 0-based page index of a 1-based cited page, held to the document's pages (pageCount 0 or
// less: the document's size is not known yet, only the lower bound holds).
int pageIndex(int page, int pageCount);

// "[1] FIR · p.12,3": the chip text of the source at index (from 0).
QString label(qsizetype index, const QString& name, const QList<int>& pages);

} // namespace AskSourceTarget
