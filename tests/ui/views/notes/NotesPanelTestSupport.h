#pragma once

#include "AsyncTest.h"
#include "Clock.h"
#include "notes/NotesCanvasView.h"
#include "workspace/WorkspaceController.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// A project's workspace on a clock that moves only when the test says so, and a notes panel over
// it standing in a host widget (the reading pane's row) at a fixed size.
class NotesPanelTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    const QUuid projectId = QUuid::createUuid();
    const QUuid doc = QUuid::createUuid();
    const QUuid otherDoc = QUuid::createUuid();
    std::shared_ptr<WorkspaceController> workspace = std::make_shared<WorkspaceController>(
        projectId, projectId, dir.filePath(QStringLiteral("ws.json")), nullptr, WorkspaceController::ProvisionSpace{},
        clock);
    QStringList calls;
    std::unique_ptr<QWidget> host;
    NotesCanvasView* panel = nullptr;

    void SetUp() override { await(workspace->load()); }

    NotesPanelCallbacks callbacks() {
        return {.navigate = [this](const WorkspaceAnchor& a) { calls.append(QStringLiteral("navigate p%1").arg(a.pageIndex)); },
                .startLinking = [this](QUuid) { calls.append(QStringLiteral("link")); },
                .editComment = [this](const WorkspaceObject&) { calls.append(QStringLiteral("edit")); },
                .linkWholeDocument = {},
                .linkChooseText = {},
                .labelSource = {},
                .revealCard = [this](QUuid id) {
                    calls.append(QStringLiteral("reveal"));
                    panel->model().setFocusCardId(id);
                }};
    }

    // The panel at the right of a host, as the pane places it beside the page.
    NotesCanvasView& show(bool asList = false, QSize size = {360, 640}, int originX = 600) {
        host = std::make_unique<QWidget>();
        host->resize(originX + size.width(), size.height());
        panel = new NotesCanvasView(workspace, callbacks(), clock, host.get());
        panel->model().setDocumentId(doc);
        panel->model().setDocuments({LibraryDocument{.id = doc, .title = QStringLiteral("Rao v. State")},
                                     LibraryDocument{.id = otherDoc, .title = QStringLiteral("Bail order of the Sessions Court")}});
        panel->model().setAsList(asList);
        panel->setGeometry(originX, 0, size.width(), size.height());
        host->show();
        settle();
        return *panel;
    }

    static void settle() {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    std::optional<WorkspaceObject> stored(const QUuid& id) const {
        for (const WorkspaceObject& card : workspace->cards())
            if (card.id == id)
                return card;
        return std::nullopt;
    }

    static WorkspaceAnchor passage(QUuid document, qint64 page, std::optional<QString> label = std::nullopt) {
        return {.documentId = document, .pageIndex = page,
                .quads = {WorkspaceAnchor::quad(QRectF(72, 600, 200, 12))}, .label = std::move(label)};
    }
    void tick() { clock->advance(std::chrono::seconds(1)); }
};
