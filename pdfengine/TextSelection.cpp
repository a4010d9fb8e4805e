#include "pdfengine/TextSelection.h"

#include "pdfengine/PdfDocument.h"

QList<QRectF> TextSelection::groupIntoLines(const QList<QRectF>& rects) {
    QList<QRectF> lines;
    for (const QRectF& rect : rects) {
        if (!lines.isEmpty()) {
            QRectF& line = lines.last();
            double overlap = std::min(line.bottom(), rect.bottom()) - std::max(line.top(), rect.top());
            double lower = std::min(line.height(), rect.height());
            if (lower > 0 && overlap >= lower / 2) {
                line = line.united(rect);
                continue;
            }
        }
        lines.append(rect);
    }
    return lines;
}

std::pair<int, int> TextSelection::rangeOnPage(int page, int count) const {
    TextPosition from = start(), to = end();
    if (isEmpty() || page < from.page || page > to.page)
        return {0, 0};
    int first = page == from.page ? std::clamp(from.index, 0, count) : 0;
    int last = page == to.page ? std::clamp(to.index, 0, count) : count;
    return {first, std::max(first, last)};
}

SelectedLines TextSelection::measure(PdfDocument& document) const {
    SelectedLines result;
    if (isEmpty())
        return result;
    TextPosition from = start(), to = end();
    for (int page = std::max(0, from.page); page <= to.page && page < document.pageCount(); ++page) {
        auto [first, last] = rangeOnPage(page, document.characterCount(page));
        PageTextRun run = document.textRun(page, first, last);
        if (run.text.isEmpty())
            continue;
        if (!result.text.isEmpty() && !result.text.endsWith(QLatin1Char('\n')))
            result.text += QLatin1Char('\n');
        result.text += run.text;
        for (const QRectF& line : groupIntoLines(run.rects)) {
            if (line.width() > 1 && line.height() > 1)
                result.quadsByPage[page].append(Quad::fromRect(line));
        }
    }
    return result;
}
