#include "Multipart.h"
#include "PdfMaker.h"
#include "ServedConnection.h"
#include "StandinContext.h"
#include "StandinRoutes.h"
#include "TextExtraction.h"

#include <QRegularExpression>
#include <httplib.h>

namespace standin {

namespace {

// Paragraphs of the text (which extractText bounds), without runs of blank lines.
QStringList paragraphsOf(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList paragraphs;
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            paragraphs << trimmed;
    }
    return paragraphs;
}

} // namespace

// POST "/api/reader/convert": multipart form data whose part "file" holds a word-processor
// file; the reply is a PDF drawn from the file's text, headed by the file name.
void registerConvertRoutes(httplib::Server& server, StandinContext& context) {
    server.Post("/api/reader/convert", [&context](const httplib::Request& req, httplib::Response& res) {
        // The file is in: the conversion is the server's own work, not a slow client's.
        if (const auto served = ServedConnection::current())
            served->keepPlaces();
        const auto caller = context.authenticate(req, res);
        if (!caller)
            return;
        const auto parts = parseMultipart(contentType(req), QByteArray::fromStdString(req.body));
        if (!parts) {
            replyError(res, 400, QStringLiteral("The request body is not multipart form data."));
            return;
        }
        const auto file = std::find_if(parts->begin(), parts->end(),
                                       [](const MultipartPart& part) { return part.name == "file"; });
        if (file == parts->end()) {
            replyError(res, 400, QStringLiteral("The form has no part named \"file\"."));
            return;
        }
        const QString filename = QString::fromUtf8(file->filename.value_or(QByteArray()));
        if (!isConvertibleName(filename)) {
            replyError(res, 415,
                       QStringLiteral("Only .doc, .docx, .rtf, .odt and .txt files can be converted."));
            return;
        }
        if (file->body.isEmpty()) {
            replyError(res, 422, QStringLiteral("The file is empty."));
            return;
        }
        QStringList paragraphs = paragraphsOf(extractText(filename, file->body));
        if (paragraphs.isEmpty())
            paragraphs << QStringLiteral("(No text could be read from this file.)");
        const QByteArray pdf = makePdf(filename, paragraphs);
        res.set_content(pdf.toStdString(), "application/pdf");
    });
}

} // namespace standin
