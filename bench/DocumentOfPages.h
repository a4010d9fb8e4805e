#pragma once

#include "PdfFixture.h"

// A PDF of `pages` pages, each twenty numbered lines of text, for the benchmarks that open a
// reading pane (written by the tests' PDF writer).
inline QByteArray documentOfPages(int pages) {
    QList<pdffixture::Page> list;
    for (int i = 0; i < pages; ++i) {
        pdffixture::Page page;
        for (int line = 0; line < 20; ++line)
            page.lines.append({72, 720.0 - 22 * line, 12,
                               QStringLiteral("%1. The notice under Section 41A was served on page %2.")
                                   .arg(line + 1)
                                   .arg(i + 1)});
        list.append(page);
    }
    return pdffixture::makePdf(list);
}
