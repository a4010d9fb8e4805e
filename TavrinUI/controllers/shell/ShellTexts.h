#pragma once

#include <QString>
#include <QStringList>

// Texts of the shell that are built from data. Each is filled by one arg() call, whose inserted text
// is never scanned again, so a title holding "%1" or "%2" stays as it is.
namespace ShellTexts {

// Delete “<title>”?
QString deleteProjectTitle(const QString& title);
// "1 file", "0 files", "12 files".
QString fileCount(qint64 count);
// The importer's file kinds: PDF, images, RTF, Word (docx, doc).
QStringList importNameFilters();

} // namespace ShellTexts
