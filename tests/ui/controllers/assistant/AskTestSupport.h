#pragma once

#include "AsyncTest.h"
#include "LibraryStore.h"
#include "PdfMaker.h"
#include "StandinFixture.h"
#include "assistant/AskController.h"
#include "assistant/ChatFile.h"
#include "core/BackendContext.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

inline TokenProvider askToken(std::optional<QString> token) {
    return [token] {
        return [](std::optional<QString> value) -> QCoro::Task<std::optional<QString>> {
            co_return value;
        }(token);
    };
}

// A signed-in user with one project: an uploaded bail application and a linked case of two files.
class AskFixture : public StandinFixture {
protected:
    void SetUp() override {
        StandinFixture::SetUp();
        ASSERT_TRUE(documents.isValid());
        auto& library = server().library();
        const qint64 caseId =
            library.createCase(user, standin::CaseSeed{QStringLiteral("Sharma v. State"), cnr});
        standin::CaseFileSeed fir;
        fir.displayName = QStringLiteral("FIR");
        fir.bytes = standin::makePdf(QStringLiteral("FIRST INFORMATION REPORT"),
                                     {QStringLiteral("The accused was arrested on 11 January 2024 at Marol."),
                                      QStringLiteral("The cheques were returned unpaid by the bank.")});
        library.addCaseFile(user, caseId, fir);

        standin::SpaceSeed space;
        space.cnr = cnr;
        spaceId = QUuid::fromString(library.createSpace(user, space));
        standin::UploadSeed upload;
        upload.clientDocId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        upload.title = QStringLiteral("Bail Application");
        upload.bytes = standin::makePdf(
            QStringLiteral("BAIL APPLICATION"),
            {QStringLiteral("The Applicant was arrested on 12 January 2024 by the MIDC police."),
             QStringLiteral("\f"),
             QStringLiteral(
                 "The co-accused has already been enlarged on bail, so the Applicant claims parity.")});
        library.addUpload(user, spaceId.toString(QUuid::WithoutBraces), upload);
        // Issued once: a token issued in a later second differs, and tests compare what was sent.
        userToken = token(user);
    }

    BackendContext context() const { return BackendContext(baseUrl(), askToken(userToken)); }
    // The user's chat file of the space (the user id is its own account key).
    std::optional<QString> chatFile() const { return ChatFile::path(documents.path(), user, spaceId); }
    std::shared_ptr<AskController> makeController(std::optional<QString> caseNumber = std::nullopt) {
        return AskController::create(context(), spaceId,
                                     caseNumber ? caseNumber : std::optional<QString>(cnr), chatFile());
    }
    std::vector<standin::RecordedRequest> sentTo(const QString& path) const {
        std::vector<standin::RecordedRequest> found;
        for (const auto& r : requests())
            if (r.path == path)
                found.push_back(r);
        return found;
    }
    static QJsonObject bodyOf(const standin::RecordedRequest& r) {
        return QJsonDocument::fromJson(r.body).object();
    }
    // The answer of the last operation.
    static const AskMessage& lastAnswer(const AskController& controller) {
        return controller.messages().last();
    }

    const QString user = QStringLiteral("advocate-9");
    const QString cnr = QStringLiteral("MHHC010099992024");
    QString userToken;
    QUuid spaceId;
    QTemporaryDir documents;
};
