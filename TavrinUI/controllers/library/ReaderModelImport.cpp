#include "BackgroundFiles.h"
#include "DocumentImport.h"
#include "PdfConversion.h"
#include "ReaderModel.h"
#include "UuidText.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPointer>

namespace {
// The extension as the import compares it: the text after the last dot of the name, not counting a
// leading dot.
QString extensionOf(const QString& fileName) {
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : fileName.mid(dot + 1);
}
} // namespace

QCoro::Task<std::optional<QByteArray>> ReaderModel::convertToPDF(QByteArray bytes, QString fileName) {
    if (!m_apiBaseURL || !m_tokenProvider)
        co_return std::nullopt;
    ApiSession session;
    session.baseURL = *m_apiBaseURL;
    session.token = m_tokenProvider;
    session.manager = &m_network;
    co_return co_await PdfConversion::convert(session, std::move(bytes), std::move(fileName));
}

QCoro::Task<std::optional<LibraryDocument>> ReaderModel::importDocument(QUrl fileURL,
                                                                        std::optional<QUuid> projectId) {
    setLastActionMessage(std::nullopt);
    if (!fileURL.isLocalFile()) {
        setLastActionMessage(QStringLiteral("Couldn't import that file: only files on this computer can be imported."));
        co_return std::nullopt;
    }
    const QString source = fileURL.toLocalFile();
    const QString fileName = QFileInfo(source).fileName();
    const auto fail = [&](const QString& why) {
        setLastActionMessage(QStringLiteral("Couldn't import \u201C%1\u201D: %2").arg(fileName, why));
    };
    if (!m_documentsDirectory) {
        fail(QStringLiteral("there is no Documents folder to keep it in."));
        co_return std::nullopt;
    }
    const QDir documents(*m_documentsDirectory);
    if (!documents.mkpath(QStringLiteral("imports"))) {
        fail(QStringLiteral("the folder \u201Cimports\u201D could not be made in your Documents folder."));
        co_return std::nullopt;
    }
    const QUuid id = QUuid::createUuid();
    const QString destination =
        documents.filePath(QStringLiteral("imports/") + UuidText::upper(id) + QStringLiteral(".pdf"));

    // Reading, making and writing the PDF run on the thread pool; every failure says why.
    QPointer<ReaderModel> self(this);
    std::optional<QString> failure;
    switch (DocumentImport::kindOf(extensionOf(fileName))) {
    case DocumentImport::Kind::Image: {
        const auto read = co_await BackgroundFiles::read(source);
        if (!self)
            co_return std::nullopt;
        if (!read) {
            failure = QStringLiteral("it could not be read (%1).").arg(read.error());
            break;
        }
        // Named first: g++ 12 mishandles temporaries that live across a suspension.
        const std::function<Result<QByteArray, QString>()> encode = [bytes = *read]() -> Result<QByteArray, QString> {
            const QImage image = QImage::fromData(bytes);
            if (image.isNull())
                return QStringLiteral("it is not a picture Tavrin can read.");
            return DocumentImport::pdfFromImage(image);
        };
        const auto pdf = co_await BackgroundFiles::make(encode);
        if (!self)
            co_return std::nullopt;
        if (!pdf) {
            failure = pdf.error();
            break;
        }
        const auto written = co_await BackgroundFiles::write(destination, *pdf);
        if (!self)
            co_return std::nullopt;
        if (!written)
            failure = QStringLiteral("it could not be saved in your Documents folder (%1).").arg(written.error());
        break;
    }
    case DocumentImport::Kind::Converted: {
        auto read = co_await BackgroundFiles::read(source);
        if (!self)
            co_return std::nullopt;
        if (!read) {
            failure = QStringLiteral("it could not be read (%1).").arg(read.error());
            break;
        }
        if (!m_apiBaseURL || !m_tokenProvider) {
            failure = QStringLiteral("turning it into a PDF needs the server; sign in and try again.");
            break;
        }
        const std::optional<QByteArray> pdf = co_await convertToPDF(std::move(*read), fileName);
        if (!self)
            co_return std::nullopt;
        if (!pdf) {
            failure = QStringLiteral("the server could not turn it into a PDF. Check your connection and try again.");
            break;
        }
        const auto written = co_await BackgroundFiles::write(destination, *pdf);
        if (!self)
            co_return std::nullopt;
        if (!written)
            failure = QStringLiteral("it could not be saved in your Documents folder (%1).").arg(written.error());
        break;
    }
    case DocumentImport::Kind::Copied: {
        const auto copied = co_await BackgroundFiles::copy(source, destination);
        if (!self)
            co_return std::nullopt;
        if (!copied)
            failure = QStringLiteral("it could not be copied into your Documents folder (%1).").arg(copied.error());
        break;
    }
    }
    if (failure) {
        fail(*failure);
        co_return std::nullopt;
    }

    LibraryDocument document;
    document.id = id;
    document.title = DocumentImport::titleFor(fileName);
    document.url = QUrl::fromLocalFile(destination);
    const QUuid target = projectId.value_or(importedProjectId);
    if (!updateProject(target, [&](LibraryProject& p) { p.documents.append(document); })) {
        QList<LibraryProject> projects = m_projects;
        projects.prepend(LibraryProject{target, QStringLiteral("Imported"), {document}, true, std::nullopt});
        setProjects(std::move(projects));
    }
    save();
    startTask([this, target] { return uploadPendingDocuments(target); });
    co_return document;
}
