#include "BriefTextEditing.h"

#include "NumberPrefix.h"

#include <QList>
#include <QPair>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace BriefTextEditing {

namespace {

// A paragraph's text as the number rules see it: with its line break when another paragraph follows.
QString paragraphText(const QTextBlock& block) {
    QString text = block.text();
    if (block.next().isValid())
        text.append(QLatin1Char('\n'));
    return text;
}

QString prefixText(qint64 number) {
    return QString::number(number) + QStringLiteral(". ");
}

} // namespace

bool applyReturn(QTextCursor& cursor, const QTextCharFormat& typing) {
    QTextDocument* document = cursor.document();
    const int start = cursor.selectionStart();
    const QTextBlock block = document->findBlock(start);
    const auto prefix = parseNumberPrefix(paragraphText(block));
    if (!prefix)
        return false;

    QTextCursor edit(document);
    edit.beginEditBlock();
    if (block.text().size() == prefix->length) {
        edit.setPosition(block.position());
        edit.setPosition(block.position() + int(prefix->length), QTextCursor::KeepAnchor);
        edit.removeSelectedText();
    } else {
        edit.setPosition(start);
        edit.setPosition(cursor.selectionEnd(), QTextCursor::KeepAnchor);
        edit.removeSelectedText();
        edit.insertBlock(block.blockFormat(), typing);
        edit.insertText(prefixText(prefix->number + 1), typing);
    }
    edit.endEditBlock();
    cursor = edit;
    cursor.clearSelection();
    return true;
}

bool numberParagraph(QTextCursor& cursor, const QTextCharFormat& typing) {
    QTextDocument* document = cursor.document();
    const int position = std::min(cursor.selectionStart(), document->characterCount() - 1);
    const QTextBlock block = document->findBlock(position);
    if (parseNumberPrefix(paragraphText(block)))
        return false;

    qint64 previous = 0;
    for (QTextBlock above = block.previous(); above.isValid(); above = above.previous()) {
        if (const auto prefix = parseNumberPrefix(paragraphText(above))) {
            previous = prefix->number;
            break;
        }
    }
    const QString prefix = prefixText(previous + 1);
    QTextCursor edit(document);
    edit.setPosition(block.position());
    edit.insertText(prefix, typing);
    cursor = QTextCursor(document);
    cursor.setPosition(std::min(position + int(prefix.size()), document->characterCount() - 1));
    return true;
}

bool isBold(const QTextCharFormat& format) {
    return format.fontWeight() > QFont::Medium;
}

bool toggleBold(QTextCursor& selection) {
    if (!selection.hasSelection())
        return false;
    const int start = selection.selectionStart(), end = selection.selectionEnd();
    bool allBold = true;
    for (QTextBlock block = selection.document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = fragment.position(), to = from + fragment.length();
            if (to > start && from < end && !isBold(fragment.charFormat()))
                allBold = false;
        }
    }
    QTextCharFormat weight;
    weight.setFontWeight(allBold ? QFont::Normal : QFont::Bold);
    selection.mergeCharFormat(weight);
    return true;
}

QTextCharFormat toggledBold(QTextCharFormat typing) {
    typing.setFontWeight(isBold(typing) ? QFont::Normal : QFont::Bold);
    return typing;
}

QTextCharFormat inFont(QTextCharFormat format, const QFont& font) {
    const bool bold = isBold(format);
    format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    format.setFontItalic(font.italic());
    format.setFontPointSize(font.pointSizeF());
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    return format;
}

void setFont(QTextDocument& document, const QFont& font) {
    // Gathered first: changing a run's format may merge it with its neighbours.
    struct Run {
        int from, to;
        QTextCharFormat format;
    };
    QList<Run> runs;
    QList<QPair<int, QTextCharFormat>> paragraphs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        paragraphs.append({block.position(), inFont(block.charFormat(), font)});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            runs.append({fragment.position(), fragment.position() + fragment.length(),
                         inFont(fragment.charFormat(), font)});
        }
    }
    QTextCursor edit(&document);
    edit.beginEditBlock();
    for (const auto& [position, format] : paragraphs) {
        edit.setPosition(position);
        edit.setBlockCharFormat(format);
    }
    for (const Run& run : runs) {
        edit.setPosition(run.from);
        edit.setPosition(run.to, QTextCursor::KeepAnchor);
        edit.setCharFormat(run.format);
    }
    edit.endEditBlock();
}

} // namespace BriefTextEditing
