#include "ShellTexts.h"

namespace ShellTexts {

QString deleteProjectTitle(const QString& title) {
    return QStringLiteral("Delete \u201C%1\u201D?").arg(title);
}

QString fileCount(qint64 count) {
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

QStringList importNameFilters() {
    return {QStringLiteral("Documents (*.pdf *.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff *.webp *.heic "
                           "*.rtf *.docx *.doc)"),
            QStringLiteral("PDF (*.pdf)"),
            QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff *.webp *.heic)"),
            QStringLiteral("Rich text (*.rtf)"), QStringLiteral("Word (*.docx *.doc)")};
}

} // namespace ShellTexts
