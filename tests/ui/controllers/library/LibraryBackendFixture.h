#pragma once

#include "AsyncTest.h"
#include "LibraryTestSupport.h"
#include "StandinFixture.h"
#include "library/LibraryFile.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

// The model of user "advocate-1" over a temporary Documents folder, configured against the
// in-process stand-in.
class LibraryBackendTest : public StandinFixture {
protected:
    static QString user() { return QStringLiteral("advocate-1"); }

    void SetUp() override {
        StandinFixture::SetUp();
        model = env.makeModel();
        model->setAccount(user());
        connectBackend(*model);
    }
    void TearDown() override {
        model.reset();
        StandinFixture::TearDown();
    }

    void connectBackend(ReaderModel& m) {
        if (bearer.isEmpty())
            bearer = token(user());
        m.configureBackend(baseUrl(),
                           [issued = bearer]() -> QCoro::Task<std::optional<QString>> { co_return issued; });
    }

    // The one token the model's provider hands out (a token issued later may differ in its expiry).
    QString bearer;

    standin::LibraryStore& library() { return server().library(); }
    standin::FaultInjector& faults() { return server().faults(); }

    // Requests whose method matches and whose path starts with pathPrefix.
    std::vector<standin::RecordedRequest> requestsTo(const QString& method, const QString& pathPrefix) const {
        std::vector<standin::RecordedRequest> found;
        for (const auto& request : requests()) {
            if (request.method == method && request.path.startsWith(pathPrefix))
                found.push_back(request);
        }
        return found;
    }
    int countOf(const QString& method, const QString& pathPrefix) const {
        return int(requestsTo(method, pathPrefix).size());
    }
    static QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }
    static QString documentsPath(const QUuid& spaceId) {
        return QStringLiteral("/api/reader/spaces/") + uuidText(spaceId) + QStringLiteral("/documents");
    }

    // A small real PDF.
    static QByteArray pdfBytes(const QString& text = QStringLiteral("page")) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(100, 100, text);
        painter.end();
        return data;
    }

    // A local PDF in Documents "imports/" and a document for it.
    LibraryDocument localPdf(const QString& title) {
        LibraryDocument d = makeDocument(title);
        const QString name = QStringLiteral("imports/") + uuidText(d.id) + QStringLiteral(".pdf");
        env.writeFile(name, pdfBytes(title));
        d.url = QUrl::fromLocalFile(env.documentsFile(name));
        return d;
    }

    // Puts a project into the model's library through its file, as a reload would.
    void loadLibrary(const QList<LibraryProject>& projects) {
        QList<LibraryFile::StoredProject> stored;
        for (const LibraryProject& p : projects)
            stored.append(LibraryFile::storedProject(p, env.documents()));
        env.libraryWriter->wait(); // the model's own writes land first
        LibraryFile::write(*model->libraryFilePath(), LibraryFile::encode(stored));
        model->setAccount(QStringLiteral("someone-else"));
        model->setAccount(user());
    }

    LibraryEnvironment env;
    std::unique_ptr<ReaderModel> model;
};
