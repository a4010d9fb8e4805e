#pragma once

#include "../../../pdfengine/PdfFixture.h"
#include "AsyncTest.h"
#include "pdf/ReaderPDFView.h"
#include "pdfengine/PdfDocument.h"

#include <QApplication>
#include <QMouseEvent>
#include <memory>

namespace pdfviewtest {

inline std::shared_ptr<PdfDocument> open(const QList<pdffixture::Page>& pages) {
    return std::shared_ptr<PdfDocument>(PdfDocument::open(pdffixture::makePdf(pages)));
}

// Two pages of text: page 0 has two lines, page 1 one.
inline QList<pdffixture::Page> twoPages() {
    pdffixture::Page first;
    first.lines = {{72, 700, 12, "Hello world line one"}, {72, 684, 12, "Second line (two)"}};
    pdffixture::Page second;
    second.lines = {{72, 700, 12, "Next page text"}};
    return {first, second};
}

inline void send(QWidget* target, QEvent::Type type, QPointF position, Qt::MouseButtons buttons) {
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, position, target->mapToGlobal(position), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Waits until the view's worker has answered the selection asked for last.
inline bool settle(ReaderPDFView& view) {
    return waitUntil([&view] { return !view.selectionPending(); });
}

// A left-button drag from one point to another in steps; the button stays down unless release. Over
// a PDF view the mouse rests at the end until the selection there is shown, as a user's would.
inline void drag(QWidget* target, QPointF from, QPointF to, bool release = true) {
    send(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        send(target, QEvent::MouseMove, from + (to - from) * step / 4.0, Qt::LeftButton);
    if (auto* view = qobject_cast<ReaderPDFView*>(target->parentWidget()))
        settle(*view);
    if (release)
        send(target, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// The middle of character `index` of a page, in the view's coordinates.
inline QPointF characterInView(ReaderPDFView& view, int page, int index) {
    PageTextRun run = view.document()->textRun(page, index, index + 1);
    return view.convertFromPage(run.rects.value(0).center(), page);
}

} // namespace pdfviewtest
