#include "DocumentImport.h"
#include "PdfConversion.h"
#include "ReaderModel.h"
#include "UuidText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QSaveFile>

namespace {
bool writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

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
    co_return co_await PdfConversion::convert(m_network, *m_apiBaseURL, m_tokenProvider, std::move(bytes),
                                              std::move(fileName));
}

QCoro::Task<std::optional<LibraryDocument>> ReaderModel::importDocument(QUrl fileURL,
                                                                        std::optional<QUuid> projectId) {
    setLastActionMessage(std::nullopt);
    if (!m_documentsDirectory || !fileURL.isLocalFile())
        co_return std::nullopt;
    const QDir documents(*m_documentsDirectory);
    documents.mkpath(QStringLiteral("imports"));
    const QUuid id = QUuid::createUuid();
    const QString destination =
        documents.filePath(QStringLiteral("imports/") + UuidText::upper(id) + QStringLiteral(".pdf"));
    if (QFileInfo::exists(destination) && !QFile::remove(destination))
        co_return std::nullopt;

    const QString source = fileURL.toLocalFile();
    const QString fileName = QFileInfo(source).fileName();
    switch (DocumentImport::kindOf(extensionOf(fileName))) {
    case DocumentImport::Kind::Image: {
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly))
            co_return std::nullopt;
        const QImage image = QImage::fromData(file.readAll());
        if (image.isNull() || !writeWhole(destination, DocumentImport::pdfFromImage(image)))
            co_return std::nullopt;
        break;
    }
    case DocumentImport::Kind::Converted: {
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly))
            co_return std::nullopt;
        QByteArray bytes = file.readAll();
        file.close();
        QPointer<ReaderModel> self(this);
        const std::optional<QByteArray> pdf = co_await convertToPDF(std::move(bytes), fileName);
        if (!self || !pdf || !writeWhole(destination, *pdf))
            co_return std::nullopt;
        break;
    }
    case DocumentImport::Kind::Copied:
        if (!QFile::copy(source, destination))
            co_return std::nullopt;
        break;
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
