#pragma once

#include <QByteArray>
#include <QString>

namespace standin {

// Whether the conversion route takes files with this name: ".doc", ".docx", ".rtf", ".odt" and
// ".txt", in any letter case.
bool isConvertibleName(const QString& filename);

// The readable text of a word-processor file, paragraphs separated by "\n": the document XML of
// .docx and .odt, RTF without its control words, UTF-8 plain text, and for .doc (or an archive
// that cannot be read) the runs of printable characters found in the bytes. Best effort; never
// fails, and gives an empty text when nothing readable is found.
// The text is cut at maxCharacters, and never built beyond about that while reading.
inline constexpr qsizetype maxExtractedCharacters = 400'000;
QString extractText(const QString& filename, const QByteArray& bytes,
                    qsizetype maxCharacters = maxExtractedCharacters);

} // namespace standin
