#include "PdfMaker.h"

#include <QBuffer>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <mutex>

namespace standin {

namespace {

std::mutex& drawingMutex() {
    static std::mutex mutex;
    return mutex;
}

struct Page {
    QPainter& painter;
    QPdfWriter& writer;
    qreal y = 0;
    int number = 1;

    void footer() {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(8);
        painter.setFont(font);
        const QRectF foot(0, writer.height() - 14, writer.width(), 14);
        painter.drawText(foot, Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("Page %1").arg(number));
    }

    void next() {
        footer();
        writer.newPage();
        ++number;
        y = 0;
    }

    qreal bottom() const { return writer.height() - 24; }

    void paragraph(const QString& text, const QFont& font, qreal spacingAfter) {
        QTextLayout layout(text, font, &writer);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal height = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(writer.width());
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        painter.setFont(font);
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (y + line.height() > bottom() && y > 0)
                next();
            line.draw(&painter, QPointF(0, y - line.y()));
            y += line.height();
        }
        y += spacingAfter;
    }
};

} // namespace

QByteArray makePdf(const QString& title, const QStringList& paragraphs) {
    std::lock_guard lock(drawingMutex());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF(60, 60, 60, 50), QPageLayout::Point);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Tavrin stand-in"));
        QPainter painter(&writer);
        Page page{painter, writer};
        // Without shaping, Latin text gets no ligatures, so that the text read back from the PDF
        // (search, copying) has "fi" and "ff" as two letters each.
        QFont heading(QStringLiteral("DejaVu Serif"));
        heading.setPointSizeF(15);
        heading.setBold(true);
        heading.setStyleStrategy(QFont::PreferNoShaping);
        QFont body(QStringLiteral("DejaVu Serif"));
        body.setPointSizeF(11);
        body.setStyleStrategy(QFont::PreferNoShaping);
        page.paragraph(title, heading, 14);
        for (const QString& text : paragraphs) {
            if (text == QStringLiteral("\f")) {
                page.next();
                continue;
            }
            page.paragraph(text, body, 8);
        }
        page.footer();
        painter.end();
    }
    return bytes;
}

QByteArray makeSamplePdf(const QString& title, int pages) {
    static const QStringList filler = {
        QStringLiteral("1. That the present matter arises out of the facts and circumstances set out in the "
                       "accompanying memorandum, which are not repeated here for the sake of brevity."),
        QStringLiteral("2. That the record placed before this Hon'ble Court shows that the Applicant has "
                       "co-operated with every step of the proceedings and has appeared on each date fixed."),
        QStringLiteral(
            "3. That the Applicant craves leave to refer to and rely upon the documents annexed "
            "hereto, copies of which have been served upon the learned counsel for the Respondent."),
        QStringLiteral("4. That no prejudice would be caused to the Respondent if the reliefs prayed for are "
                       "granted, and the balance of convenience lies in favour of the Applicant."),
    };
    QStringList paragraphs;
    for (int page = 1; page <= std::max(1, pages); ++page) {
        if (page > 1)
            paragraphs << QStringLiteral("\f") << title;
        paragraphs << QStringLiteral("Part %1 of %2").arg(page).arg(std::max(1, pages));
        paragraphs << filler;
    }
    return makePdf(title, paragraphs);
}

} // namespace standin
