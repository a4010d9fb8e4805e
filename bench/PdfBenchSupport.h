#pragma once

// What the PDF benchmarks share: the documents they write (a long text PDF and a scanned one), waiting
// for a view's signals, the process's memory, and the calling thread's CPU time.

#include "pdf/ReaderPDFView.h"

#include <QColor>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>

namespace pdfbench {

inline void writeTextPdf(const QString& path, int pages) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Serif"), 10));
    const QString sentence = QStringLiteral(
        "%1. The petitioner submits that the impugned order was passed without notice under Section %2.");
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        for (int line = 0; line < 52; ++line)
            painter.drawText(QPointF(54, 60 + line * 13.5),
                             sentence.arg(page * 52 + line + 1).arg(line + 80));
    }
}

inline void writeScannedPdf(const QString& path, int pages) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QRandomGenerator random(42);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        // A 200 dpi grey scan: paper grain, a slight tilt and lines of text.
        QImage scan(1700, 2200, QImage::Format_Grayscale8);
        for (int y = 0; y < scan.height(); ++y) {
            uchar* row = scan.scanLine(y);
            for (int x = 0; x < scan.width(); ++x)
                row[x] = uchar(245 + random.bounded(4));
        }
        QPainter ink(&scan);
        ink.rotate(0.4);
        ink.setFont(QFont(QStringLiteral("DejaVu Serif"), 26));
        ink.setPen(QColor(40, 40, 40));
        for (int line = 0; line < 60; ++line)
            ink.drawText(QPointF(150, 160 + line * 33),
                         QStringLiteral("Scanned order page %1, line %2: the matter is listed for hearing.")
                             .arg(page + 1)
                             .arg(line + 1));
        ink.end();
        painter.drawImage(QRectF(0, 0, 612, 792), scan);
    }
}

// Runs the event loop until condition() holds, checking after each of the view's signals; sleeps in
// the loop meanwhile (no polling).
template <typename Signal>
inline bool waitFor(ReaderPDFView& view, Signal signal, const std::function<bool()>& condition,
                    int timeoutMs = 120000) {
    if (condition())
        return true;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&view, signal, &loop, [&] {
        if (condition())
            loop.quit();
    });
    timeout.start(timeoutMs);
    loop.exec();
    return condition();
}

// Handles events for the given time, sleeping when there are none.
inline void runEventsFor(int ms) {
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline double statusMegabytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Starts a new peak: VmHWM then counts from the current resident size.
inline void resetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

inline bool firstScreenRendered(ReaderPDFView& view) {
    const QList<int> pages = view.visiblePages();
    return !pages.isEmpty() &&
           std::all_of(pages.begin(), pages.end(), [&](int page) { return view.isRendered(page); });
}

// The CPU time the calling thread has used, in nanoseconds.
inline qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The two documents the benchmarks read, each written into a temporary folder when a benchmark first
// asks for it, before that benchmark's clocks start: a run filtered to the text PDF does not spend a
// minute writing the scan.
struct Files {
    QTemporaryDir folder;
    QString text;
    QString scanned;
};

inline std::unique_ptr<Files>& madeFiles() {
    static std::unique_ptr<Files> made;
    return made;
}

inline Files& files() {
    std::unique_ptr<Files>& made = madeFiles();
    if (!made)
        made = std::make_unique<Files>();
    return *made;
}

// 1,000 pages of text.
inline const QString& textFile() {
    Files& made = files();
    if (made.text.isEmpty()) {
        made.text = made.folder.filePath(QStringLiteral("text-1000.pdf"));
        writeTextPdf(made.text, 1000);
    }
    return made.text;
}

// 300 pages, each one grey scan.
inline const QString& scannedFile() {
    Files& made = files();
    if (made.scanned.isEmpty()) {
        made.scanned = made.folder.filePath(QStringLiteral("scanned-300.pdf"));
        writeScannedPdf(made.scanned, 300);
    }
    return made.scanned;
}

} // namespace pdfbench
