#pragma once

#include "../pdf/PdfViewTestSupport.h"
#include "AsyncTest.h"
#include "common/ReaderBindings.h"
#include "core/Clock.h"
#include "core/Settings.h"
#include "pdf/PDFKitView.h"
#include "reader/ReaderDetail.h"
#include "workspace/WorkspaceController.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

// A judgment of two pages imported into a temporary Documents folder, the project's workspace and
// what the shell hands a reading pane.
class ReaderPaneFixture {
public:
    QTemporaryDir root;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<Settings> settings =
        std::make_shared<Settings>(root.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    QNetworkAccessManager network;
    ReaderBindings bindings;
    const QUuid projectId = QUuid::createUuid();
    std::shared_ptr<WorkspaceController> workspace =
        std::make_shared<WorkspaceController>(projectId, projectId, root.filePath(QStringLiteral("ws.json")),
                                              nullptr, WorkspaceController::ProvisionSpace{}, clock);
    LibraryDocument document;
    PageTextSupply pdfText; // none: the panes' documents are searched by QtPdf alone

    ReaderPaneFixture() {
        QDir(root.path()).mkpath(QStringLiteral("Documents/imports"));
        document.id = QUuid::createUuid();
        document.title = QStringLiteral("Rao v. State of Maharashtra");
        const QString path = documents() + QStringLiteral("/imports/judgment.pdf");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(pdffixture::makePdf(judgmentPages()));
        document.url = QUrl::fromLocalFile(path);
    }

    QString documents() const { return root.filePath(QStringLiteral("Documents")); }

    static QList<pdffixture::Page> judgmentPages() {
        const char* lines[] = {
            "IN THE HIGH COURT OF JUDICATURE AT BOMBAY",
            "CRIMINAL APPELLATE JURISDICTION",
            "1. The applicant seeks bail in a case under Section 420 IPC.",
            "2. The question is whether the notice under Section 41A was served.",
            "3. The prosecution relies on the acknowledgement at Annexure P-4.",
            "4. We are not persuaded that the service was defective.",
            "5. The application is accordingly allowed on conditions.",
        };
        pdffixture::Page page;
        double y = 720;
        for (const char* line : lines) {
            page.lines.append({72, y, 12, QString::fromLatin1(line)});
            y -= 22;
        }
        return {page, page};
    }

    std::unique_ptr<ReaderDetailModel> model() {
        ReaderDetailModel::Environment environment{.clock = clock,
                                                   .settings = settings,
                                                   .cache = DocumentCache(documents()),
                                                   .network = &network,
                                                   .localFiles = LocalFilePolicy(documents()),
                                                   .pdfText = pdfText};
        return std::make_unique<ReaderDetailModel>(
            ReaderDetailModel::Inputs{
                .document = document, .workspace = workspace, .caseTitle = QStringLiteral("Rao")},
            bindings, std::move(environment));
    }

    // A shown pane, its document on screen and its store filled.
    std::unique_ptr<ReaderDetail> shownPane(QSize size = {1100, 700}, ReaderToolbar::Desktop desktop = {}) {
        auto pane = std::make_unique<ReaderDetail>(model(), &network, clock, std::move(desktop));
        pane->setCompactOverride(size.width() < 700);
        pane->resize(size);
        pane->show();
        waitForPage(*pane);
        return pane;
    }

    static void waitForPage(ReaderDetail& pane) {
        EXPECT_TRUE(waitUntil([&] {
            ReaderPDFView* view = pane.pdfKitView()->pdfView();
            return pane.model().inkReady() && view->document() && view->isRendered(0);
        }));
    }

    // Whether every page in view has its image for the zoom shown. Until then a page is drawn from an
    // image of another zoom, scaled smoothly, and the rounding of that scaling depends on the area
    // painted: a part painted again differs by a shade from the same part of a whole paint.
    static bool pagesInViewRendered(ReaderDetail& pane) {
        ReaderPDFView* view = pane.pdfKitView()->pdfView();
        const QList<int> pages = view->visiblePages();
        return !pages.isEmpty() &&
               std::all_of(pages.cbegin(), pages.cend(), [view](int page) { return view->isRendered(page); });
    }
};
