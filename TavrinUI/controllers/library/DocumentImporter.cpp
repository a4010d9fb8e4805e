/*
 * Imports a local file into imports/ in the Documents folder as a PDF named by a new uuid, and
 * returns a LibraryDocument for it. import checks the URL and makes the folder, then picks the
 * path. keep then chooses by kind: it copies the file unchanged, or it writes a PDF from makePdf.
 * makePdf encodes an image on the pool, or has the server convert other kinds through the session.
 * Each failure comes back as a reason sentence, which import puts after "Couldn't import" and the
 * file's name.
 */
#include "DocumentImporter.h"

#include "BackgroundFiles.h"
#include "DocumentImport.h"
#include "PdfConversion.h"
#include "sync/api/UuidText.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace {

// The extension as the import compares it: the text after the last dot of the name, not counting a
// leading dot.
QString extensionOf(const QString& fileName) {
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // "brief.docx" gives "docx"; "README" and ".hidden" give the empty text, which kindOf treats
    // as Copied.
    return dot <= 0 ? QString() : fileName.mid(dot + 1);
}

// The PDF made from the file, or why it could not be made.
QCoro::Task<Result<QByteArray, QString>> makePdf(QString source, QString fileName, DocumentImport::Kind kind,
                                                 std::optional<ApiSession> session) {
    // The whole file is read into memory on the pool.
    auto read = co_await BackgroundFiles::read(source);
    if (!read)
        co_return QStringLiteral("it could not be read (%1).").arg(read.error());
    if (kind == DocumentImport::Kind::Image) {
        // Named first: g++ 12 mishandles temporaries that live across a suspension.
        const std::function<Result<QByteArray, QString>()> encode =
            [bytes = *read]() -> Result<QByteArray, QString> {
            const QImage image = QImage::fromData(bytes);
            // A null image means the bytes could not be decoded as any picture Qt reads.
            if (image.isNull())
                return QStringLiteral("it is not a picture Tavrin can read.");
            return DocumentImport::pdfFromImage(image);
        };
        co_return co_await BackgroundFiles::make(encode);
    }
    // Without a session, a Converted file fails here, before any request.
    if (!session)
        co_return QStringLiteral("turning it into a PDF needs the server; sign in and try again.");
    const std::optional<QByteArray> pdf =
        co_await PdfConversion::convert(*session, std::move(*read), fileName);
    if (!pdf)
        co_return QStringLiteral(
            "the server could not turn it into a PDF. Check your connection and try again.");
    co_return *pdf;
}

// Why the file could not be kept at destination; nothing when it was.
QCoro::Task<std::optional<QString>> keep(QString source, QString destination, QString fileName,
                                         std::optional<ApiSession> session) {
    const DocumentImport::Kind kind = DocumentImport::kindOf(extensionOf(fileName));
    // A Copied file is never read into memory; it is copied straight to destination, replacing any
    // file there.
    if (kind == DocumentImport::Kind::Copied) {
        const auto copied = co_await BackgroundFiles::copy(source, destination);
        if (!copied)
            co_return QStringLiteral("it could not be copied into your Documents folder (%1).")
                .arg(copied.error());
        co_return std::nullopt;
    }
    const auto pdf = co_await makePdf(source, fileName, kind, std::move(session));
    if (!pdf)
        co_return pdf.error();
    const auto written = co_await BackgroundFiles::write(destination, *pdf);
    if (!written)
        co_return QStringLiteral("it could not be saved in your Documents folder (%1).").arg(written.error());
    co_return std::nullopt;
}

} // namespace

QCoro::Task<Result<LibraryDocument, QString>>
DocumentImporter::import(QUrl fileURL, std::optional<QString> documentsDirectory,
                         std::optional<ApiSession> session) {
    // Any URL other than a local file is refused before any folder is touched.
    if (!fileURL.isLocalFile())
        co_return QStringLiteral("Couldn't import that file: only files on this computer can be imported.");
    const QString source = fileURL.toLocalFile();
    const QString fileName = QFileInfo(source).fileName();
    // Wraps a reason: with "brief.docx", the result reads "Couldn't import “brief.docx”: "
    // followed by the reason.
    const auto failure = [&](const QString& why) {
        return QStringLiteral("Couldn't import \u201C%1\u201D: %2").arg(fileName, why);
    };
    if (!documentsDirectory)
        co_return failure(QStringLiteral("there is no Documents folder to keep it in."));
    const QDir documents(*documentsDirectory);
    // mkpath also succeeds when imports already exists, so only a folder that cannot be made
    // fails.
    if (!documents.mkpath(QStringLiteral("imports")))
        co_return failure(
            QStringLiteral("the folder \u201Cimports\u201D could not be made in your Documents folder."));
    // The new uuid names the file and becomes the document's id, so importing the same file twice
    // never overwrites the earlier copy.
    const QUuid id = QUuid::createUuid();
    const QString destination =
        documents.filePath(QStringLiteral("imports/") + UuidText::upper(id) + QStringLiteral(".pdf"));

    if (const std::optional<QString> why = co_await keep(source, destination, fileName, std::move(session)))
        co_return failure(*why);
    LibraryDocument document;
    document.id = id;
    // The title keeps the picked name, "Brief.final.docx" gives "Brief.final", while the file
    // itself is stored as <UUID>.pdf.
    document.title = DocumentImport::titleFor(fileName);
    document.url = QUrl::fromLocalFile(destination);
    co_return document;
}
