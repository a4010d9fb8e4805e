#include "pdfengine/PdfDocument.h"

#include "core/RegularFile.h"
#include "pdfengine/PageOnPaper.h"
#include "pdfengine/PdfEngine.h"
#include "pdfengine/PdfEngineThreads.h"
#include "pdfengine/PdfObjectParser.h"
#include "pdfengine/PdfPageBox.h"
#include "pdfengine/PdfTextIndex.h"
#include "pdfengine/QuickPageImages.h"
#include "pdfengine/SearchFolding.h"
#include "pdfengine/TextSelection.h"

#include <QBuffer>
#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool sameSize(const QSizeF& a, const QSizeF& b) {
    return std::abs(a.width() - b.width()) < 0.5 && std::abs(a.height() - b.height()) < 0.5;
}

double distanceToRect(const QRectF& rect, QPointF point) {
    double dx = std::max({rect.left() - point.x(), 0.0, point.x() - rect.right()});
    double dy = std::max({rect.top() - point.y(), 0.0, point.y() - rect.bottom()});
    return std::hypot(dx, dy);
}

constexpr int hitTestedPagesKept = 16;

QString normaliseLineEnds(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

QString pdfOpenFailureText(PdfOpenFailure failure) {
    switch (failure) {
    case PdfOpenFailure::Unavailable:
        return QStringLiteral("This document couldn't be loaded.");
    case PdfOpenFailure::NotAPdf:
        return QStringLiteral("This file couldn't be opened as a PDF.");
    case PdfOpenFailure::NeedsPassword:
        return QStringLiteral("This PDF is protected by a password, so Tavrin can't open it.");
    case PdfOpenFailure::DamagedPageTree:
        return QStringLiteral("This PDF's page structure is damaged, so it can't be opened.");
    case PdfOpenFailure::EngineMissing:
        return QStringLiteral("Tavrin's PDF engine couldn't be loaded, so this document can't be opened. "
                              "Reinstalling Tavrin may help.");
    }
    return {};
}

std::unique_ptr<PdfDocument> PdfDocument::open(const QByteArray& bytes, QThread* owner,
                                               std::shared_ptr<PdfEngine> engine) {
    auto loaded = load(bytes, owner, std::move(engine));
    return loaded ? std::move(loaded).value() : nullptr;
}

PdfDocument::Loaded PdfDocument::load(const QString& path, QThread* owner,
                                      std::shared_ptr<PdfEngine> engine) {
    return load(std::make_unique<QFile>(path), owner, std::move(engine));
}

PdfDocument::PdfDocument() = default;

PdfDocument::Loaded PdfDocument::load(std::unique_ptr<QFile> file, QThread* owner,
                                      std::shared_ptr<PdfEngine> engine) {
    const QString path = file->fileName();
    if (!file->isOpen()) {
        // Only a regular file: a FIFO in a document's place would never end its reading.
        auto opened = RegularFile::open(path);
        if (!opened || !file->open(opened->fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return PdfOpenFailure::Unavailable;
        opened->fd.release();
    }
    const qint64 size = file->size();
    if (size <= 0)
        return PdfOpenFailure::NotAPdf;
    // Mapped rather than read: the page-tree reader touches the objects it reads and the ends of
    // streams, not their data, so a large scan costs a few pages of memory, not its size.
    uchar* mapped = file->map(0, size);
    if (!mapped)
        return PdfOpenFailure::Unavailable;
    // The objects read on the way are kept for the quick images and the text index (the mapping goes
    // with the file).
    const auto* base = reinterpret_cast<const char*>(mapped);
    MadeEngine made = beginEngine(engine, file.get());
    auto objects = std::make_shared<PdfFileObjects>(QByteArrayView(base, size));
    const PdfPageTree tree = objects->tree();
    return finish(std::move(file), tree, owner, path, {}, std::move(objects), base, std::move(made));
}

PdfDocument::Loaded PdfDocument::load(const QByteArray& bytes, QThread* owner,
                                      std::shared_ptr<PdfEngine> engine) {
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    MadeEngine made = beginEngine(engine, buffer.get());
    auto objects = std::make_shared<PdfFileObjects>(bytes);
    const PdfPageTree tree = objects->tree();
    return finish(std::move(buffer), tree, owner, {}, bytes, std::move(objects), bytes.constData(),
                  std::move(made));
}

PdfDocument::MadeEngine PdfDocument::beginEngine(const std::shared_ptr<PdfEngine>& engine,
                                                 QIODevice* device) {
    MadeEngine made = (engine ? engine : PdfEngine::inProcess())->makeDocument();
    if (made)
        (*made)->beginLoad(device);
    return made;
}

PdfDocument::Loaded PdfDocument::finish(std::unique_ptr<QIODevice> device, const PdfPageTree& tree,
                                        QThread* owner, const QString& path, const QByteArray& bytes,
                                        std::shared_ptr<PdfFileObjects> objects, const char* base,
                                        MadeEngine made) {
    if (tree.status == PdfPageTree::Status::Damaged || tree.status == PdfPageTree::Status::TooCostly)
        return PdfOpenFailure::DamagedPageTree;
    std::optional<QList<PdfPageBox>> boxes;
    if (tree.status == PdfPageTree::Status::Read)
        boxes = tree.pages;
    if (!made) {
        qWarning("%s", qPrintable(made.error()));
        return PdfOpenFailure::EngineMissing;
    }
    std::unique_ptr<PdfDocument> document(new PdfDocument);
    document->m_device = std::move(device);
    document->m_sourcePath = path;
    if (path.isEmpty())
        document->m_sourceBytes = bytes;
    document->m_document = std::move(made).value();
    switch (document->m_document->load(document->m_device.get())) {
    case PdfEngineLoad::Loaded:
        break;
    case PdfEngineLoad::NeedsPassword:
        return PdfOpenFailure::NeedsPassword;
    case PdfEngineLoad::NotOpened:
        return PdfOpenFailure::NotAPdf;
    case PdfEngineLoad::NoEngine:
        return PdfOpenFailure::EngineMissing;
    }

    const int count = document->m_document->pageCount();
    if (boxes && boxes->size() != count)
        boxes.reset();
    // QtPdf measures a page in about 0.1 ms, and a page far into the file first costs it a walk of the
    // tree up to there: the page tree is trusted when it agrees with QtPdf on the first page.
    // Otherwise every page is measured, and the tree is trusted only where it agrees.
    const bool measureAll =
        !boxes || !sameSize(PageGeometry{boxes->at(0)}.displaySize(), document->m_document->pagePointSize(0));
    for (int page = 0; page < count; ++page) {
        PageGeometry geometry = boxes ? PageGeometry{boxes->at(page)} : PageGeometry{};
        double qtPdfHeight = geometry.displaySize().height();
        bool boxKnown = boxes.has_value();
        if (measureAll) {
            const QSizeF qtSize = document->m_document->pagePointSize(page);
            if (!boxes || !sameSize(geometry.displaySize(), qtSize)) {
                geometry.box = {QRectF(QPointF(0, 0), qtSize), 0};
                boxKnown = false;
            }
            qtPdfHeight = qtSize.height();
        }
        document->m_geometry.append(geometry);
        document->m_qtPdfHeights.append(qtPdfHeight);
        document->m_partsAlone.push_back(boxKnown && geometry.box.quarterTurns == 0 &&
                                         geometry.box.cropBox.topLeft() == QPointF(0, 0));
    }
    // The objects the page tree was read through give the pages' own marks, unless they are not the
    // pages QtPdf sees.
    if (tree.status == PdfPageTree::Status::Read && boxes)
        document->m_objects = objects;
    document->m_index = std::make_unique<PdfTextIndex>(count);
    document->m_quick = std::make_unique<QuickPageImages>(path, bytes, count, std::move(objects), base);
    if (owner && owner != QThread::currentThread()) {
        // A device made on the owner's thread (a download's file) is there already.
        if (document->m_device->thread() == QThread::currentThread())
            document->m_device->moveToThread(owner);
        document->m_document->moveToThread(owner);
    }
    return Loaded(std::move(document));
}

PdfDocument::~PdfDocument() {
    m_quick.reset();
    m_index.reset();
    m_search.reset();
    m_document.reset();
    m_device.reset();
}

void PdfDocument::releaseOffThread(std::shared_ptr<PdfDocument> document) {
    if (document)
        PdfEngineThreads::pool().start([document = std::move(document)]() mutable { document.reset(); });
}

PageGeometry PdfDocument::geometry(int page) const {
    return page >= 0 && page < m_geometry.size() ? m_geometry[page] : PageGeometry{};
}

QPointF PdfDocument::toQtPdf(int page, QPointF pagePoint) const {
    return {pagePoint.x(), m_qtPdfHeights[page] - pagePoint.y()};
}

QRectF PdfDocument::fromQtPdf(int page, const QRectF& rect) const {
    QRectF r = rect.normalized();
    return {r.x(), m_qtPdfHeights[page] - r.bottom(), r.width(), r.height()};
}

QImage PdfDocument::render(int page, QSize pixelSize, QRect part) {
    QMutexLocker lock(&m_lock);
    if (page < 0 || page >= pageCount() || pixelSize.isEmpty())
        return {};
    const QRect whole(QPoint(0, 0), pixelSize);
    if (!part.isNull())
        part = part.intersected(whole);
    else
        part = whole;
    if (part.isEmpty())
        return {};
    if (part != whole && !drawsPartAlone(page, part))
        return render(page, pixelSize).copy(part);
    QImage rendered = part != whole ? m_document->render(page, part.size(), pixelSize, part)
                                    : m_document->render(page, part.size(), QSize(), QRect());
    if (rendered.isNull())
        return {};
    // A helper's image comes on paper already.
    if (rendered.format() == QImage::Format_RGB32)
        return rendered;
    if (rendered.format() != QImage::Format_ARGB32) {
        QImage paper(rendered.size(), QImage::Format_RGB32);
        layPageOnPaper(rendered, paper.bits(), paper.bytesPerLine());
        return paper;
    }
    // The page comes on a transparent background: laid on white paper in place. One buffer, and an
    // opaque image that the view paints by plain copying.
    layPageOnPaper(rendered, rendered.bits(), rendered.bytesPerLine());
    rendered.reinterpretAsFormat(QImage::Format_RGB32);
    return rendered;
}

bool PdfDocument::pageFailed(int page) const {
    return m_document->pageFailed(page);
}

void PdfDocument::interruptEngine() {
    m_document->interrupt();
}

bool PdfDocument::drawsPartAlone(int page, QRect part) const {
    return page >= 0 && page < pageCount() && m_partsAlone[size_t(page)] && part.top() <= 0;
}

QImage PdfDocument::quickImage(int page, QSize pixelSize) {
    if (page < 0 || page >= pageCount() || pixelSize.isEmpty())
        return {};
    return m_quick->image(page, m_geometry[page], pixelSize);
}

const PdfDocument::PageText& PdfDocument::pageText(int page) {
    auto it = m_text.find(page);
    if (it != m_text.end())
        return *it;
    if (m_text.size() >= hitTestedPagesKept)
        m_text.clear();
    PageText text;
    const PdfEngineSelection all = m_document->allText(page);
    if (all.valid && !all.text.isEmpty()) {
        text.text = all.text;
        for (const QRectF& rect : all.bounds)
            text.lineRects.append(fromQtPdf(page, rect));
        const PdfEngineSelection first = m_document->selectionAtIndex(page, 0, 1);
        text.firstCharacter = first.valid ? fromQtPdf(page, first.boundingRectangle) : QRectF();
    }
    return *m_text.insert(page, text);
}

int PdfDocument::characterCount(int page) {
    QMutexLocker lock(&m_lock);
    if (page < 0 || page >= pageCount())
        return 0;
    return int(pageText(page).text.size());
}

std::optional<int> PdfDocument::characterIndexAt(int page, QPointF pagePoint) {
    QMutexLocker lock(&m_lock);
    if (characterCount(page) == 0)
        return std::nullopt;
    const PageText& text = pageText(page);
    if (text.lineRects.isEmpty() || !text.firstCharacter.isValid())
        return std::nullopt;

    // Snap the point into the nearest piece of text, so that a point in a margin or between lines
    // still finds the character next to it.
    const QRectF* nearest = nullptr;
    double best = std::numeric_limits<double>::max();
    for (const QRectF& rect : text.lineRects) {
        double d = distanceToRect(rect, pagePoint);
        if (d < best) {
            best = d;
            nearest = &rect;
        }
    }
    QPointF snapped(std::clamp(pagePoint.x(), nearest->left() + 0.01,
                               std::max(nearest->left() + 0.01, nearest->right() - 0.01)),
                    nearest->center().y());

    // QtPdf answers hit tests only as a selection between two points: start at the first character,
    // whose index is known, and read the index at the other end.
    const QRectF& first = text.firstCharacter;
    QPointF origin(first.left() + std::min(0.2, first.width() / 4), first.center().y());
    const PdfEngineSelection selection =
        m_document->selection(page, toQtPdf(page, origin), toQtPdf(page, snapped));
    if (selection.valid && selection.startIndex == 0 && selection.endIndex > 0)
        return std::min(selection.endIndex, characterCount(page));
    if (selection.startIndex < 0 || selection.endIndex < 0)
        return std::nullopt;
    // The point hit the first character itself.
    return snapped.x() > first.center().x() ? 1 : 0;
}

PageTextRun PdfDocument::textRun(int page, int start, int end) {
    QMutexLocker lock(&m_lock);
    PageTextRun run;
    int count = characterCount(page);
    start = std::clamp(start, 0, count);
    end = std::clamp(end, 0, count);
    if (end <= start)
        return run;
    const PdfEngineSelection selection = m_document->selectionAtIndex(page, start, end - start);
    if (!selection.valid)
        return run;
    run.text = normaliseLineEnds(selection.text);
    for (const QRectF& rect : selection.bounds)
        run.rects.append(fromQtPdf(page, rect));
    return run;
}

namespace {

// QtPdf's search stops the whole program on a needle ending in a space whose word ends a page's text;
// a space typed after a word finds that word.
QString searchedFor(const QString& typed) {
    QString needle = typed;
    while (needle.size() > 1 && needle.back() == QLatin1Char(' ') && !needle.trimmed().isEmpty())
        needle.chop(1);
    return needle;
}

} // namespace

void PdfDocument::setPageText(int page, const QString& text, int characterCount) {
    m_index->setPageText(page, text, characterCount);
}

int PdfDocument::pagesWithText() const {
    return m_index->pagesKnown();
}

bool PdfDocument::rulesOut(const QString& typed, int page) {
    if (typed.isEmpty() || page < 0 || page >= pageCount())
        return false;
    return m_index->rulesOut(page, SearchFolding::neededPieces(searchedFor(typed)));
}

QList<PdfSearchHit> PdfDocument::find(const QString& typed, int page) {
    QMutexLocker lock(&m_lock);
    QList<PdfSearchHit> hits;
    if (typed.isEmpty() || page < 0 || page >= pageCount())
        return hits;
    // A page whose text the engine showed before cannot hold the needle has no hit; a page whose text is
    // not known goes to QtPdf.
    if (rulesOut(typed, page))
        return hits;
    const QString needle = searchedFor(typed);
    // QtPdf's search model loads the page's text once and measures every hit from it; asking for a
    // selection per hit would load the text again for each one.
    if (!m_search)
        m_search = m_document->makeSearch();
    if (m_search->searchString() != needle)
        m_search->setSearchString(needle);
    for (const QList<QRectF>& hit : m_search->resultsOnPage(page)) {
        QList<QRectF> rects;
        for (const QRectF& rect : hit)
            rects.append(fromQtPdf(page, rect));
        if (!rects.isEmpty())
            hits.append({page, TextSelection::groupIntoLines(rects)});
    }
    return hits;
}

void PdfDocument::releaseSearch() {
    QMutexLocker lock(&m_lock);
    m_search.reset();
}

QList<QRectF> PdfDocument::ownTextMarks(int page) const {
    QList<QRectF> marks;
    if (!m_objects || page < 0 || page >= pageCount())
        return marks;
    const PdfValue* dict = m_objects->page(page);
    const PdfValue* annots = dict ? m_objects->resolve(dict->find("Annots")) : nullptr;
    if (!annots || annots->type != PdfValue::Type::Array)
        return marks;
    for (const PdfValue& item : annots->items) {
        if (marks.size() == kMaxOwnMarks)
            break;
        const PdfValue* annot = m_objects->resolve(&item);
        if (!annot || annot->type != PdfValue::Type::Dict)
            continue;
        const PdfValue* subtype = m_objects->resolve(annot->find("Subtype"));
        if (!subtype || !(subtype->isName("Highlight") || subtype->isName("Underline") ||
                          subtype->isName("StrikeOut") || subtype->isName("Squiggly")))
            continue;
        const PdfValue* rect = m_objects->resolve(annot->find("Rect"));
        if (!rect || rect->type != PdfValue::Type::Array || rect->items.size() != 4)
            continue;
        double corners[4];
        bool numbers = true;
        for (int i = 0; i < 4; ++i) {
            const PdfValue* corner = m_objects->resolve(&rect->items[size_t(i)]);
            numbers = numbers && corner && corner->isNumber() && std::isfinite(corner->number);
            corners[i] = numbers ? corner->number : 0;
        }
        if (numbers)
            marks.append(
                QRectF(QPointF(corners[0], corners[1]), QPointF(corners[2], corners[3])).normalized());
    }
    return marks;
}
