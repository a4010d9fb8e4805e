#include "IncrementalRtfWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

IncrementalRtfWriter::IncrementalRtfWriter(QTextDocument* document, qreal formatPointsPerRtfPoint,
                                           QObject* parent)
    : QObject(parent), m_document(document), m_writer(formatPointsPerRtfPoint),
      m_paragraphs(size_t(document->blockCount())) {
    // A document reports its changes only once it has a layout.
    document->documentLayout();
    connect(document, &QTextDocument::contentsChange, this,
            [this](int position, int, int charsAdded) { noteChange(position, charsAdded); });
}

int IncrementalRtfWriter::blockNumberAt(int position) const {
    const QTextBlock block = m_document->findBlock(position);
    return block.isValid() ? block.blockNumber() : m_document->blockCount() - 1;
}

void IncrementalRtfWriter::noteChange(int position, int charsAdded) {
    // The blocks from the one holding the change's start to the one holding its end are new or
    // changed; those before are untouched, and those after are the old ones after the change.
    const int count = m_document->blockCount();
    const int added = count - int(m_paragraphs.size());
    const int first = blockNumberAt(position);
    const int last = std::max(first, blockNumberAt(position + charsAdded));
    const int oldAfter = last - added + 1;
    if (oldAfter < first || oldAfter > int(m_paragraphs.size())) {
        m_paragraphs.assign(size_t(count), {});
        return;
    }
    if (added == 0) {
        // Most keys: no paragraph came or went, so only the changed ones are marked, in place.
        std::fill(m_paragraphs.begin() + first, m_paragraphs.begin() + last + 1, Paragraph{});
        return;
    }
    std::vector<Paragraph> next;
    next.reserve(size_t(count));
    std::move(m_paragraphs.begin(), m_paragraphs.begin() + first, std::back_inserter(next));
    next.resize(size_t(last + 1));
    std::move(m_paragraphs.begin() + oldAfter, m_paragraphs.end(), std::back_inserter(next));
    m_paragraphs = std::move(next);
    if (int(m_paragraphs.size()) != count)
        m_paragraphs.assign(size_t(count), {});
}

QByteArray IncrementalRtfWriter::write() {
    if (!m_document)
        return {};
    const QTextDocument& document = *m_document;
    const QFont font = document.defaultFont();
    if (m_header.isEmpty() || font.family() != m_family || font.pointSizeF() != m_defaultPoints) {
        m_family = font.family();
        m_defaultPoints = font.pointSizeF();
        m_header = m_writer.header(document);
        m_paragraphs.assign(size_t(document.blockCount()), {});
    }
    if (int(m_paragraphs.size()) != document.blockCount())
        m_paragraphs.assign(size_t(document.blockCount()), {});

    QByteArray bytes;
    bytes.reserve(m_lastSize + 64);
    bytes.append(m_header);
    RtfWriter::RunStyle style = RtfWriter::kInitialStyle;
    m_lastEncoded = 0;
    size_t i = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++i) {
        if (i > 0)
            bytes.append(RtfWriter::kParagraphBreak);
        Paragraph& paragraph = m_paragraphs[i];
        const int length = block.length();
        // An empty paragraph takes its style from the block's own format, which lives on the break
        // before it: a change to it is reported from that break on, so it marks this paragraph too.
        if (paragraph.length != length || paragraph.in != style) {
            paragraph.bytes.clear();
            paragraph.in = style;
            paragraph.out = m_writer.appendParagraph(block, style, m_defaultPoints, paragraph.bytes);
            paragraph.length = length;
            ++m_lastEncoded;
        }
        bytes.append(paragraph.bytes);
        style = paragraph.out;
    }
    bytes.append(RtfWriter::kTrailer);
    m_lastSize = bytes.size();
    return bytes;
}
