#pragma once

#include "../reader/ReaderTestSupport.h"
#include "links/PassageLinks.h"
#include "workspace/AnnotationMapping.h"

// A loaded reading pane over a real workspace in a temporary folder, with helpers to build
// selections and read what was stored.
class LinksTest : public ReaderTest {
protected:
    static SelectionInfo selection(QMap<qint64, QList<Quad>> quads,
                                   QString quote = QStringLiteral("the passage")) {
        return SelectionInfo{.quadsByPage = std::move(quads), .quote = std::move(quote)};
    }
    static SelectionInfo line(qint64 page, double y, QString quote = QStringLiteral("the passage")) {
        return selection({{page, {Quad{72, y, 200, 12}}}}, std::move(quote));
    }

    QList<ReaderAnnotation> storeAnnotations(ReaderDetailModel& model) const {
        QList<ReaderAnnotation> all;
        for (const auto& page : model.markup().store().byPage())
            all += page;
        return all;
    }
    // Waits for the workspace to hold n objects of the list.
    bool waitForCount(const std::function<qsizetype()>& count, qsizetype n) {
        return waitUntil([&] { return count() == n; });
    }
    qsizetype cardCount() const { return workspace->cards().size(); }
    qsizetype crossRefCount() const { return workspace->crossRefs().size(); }
};
