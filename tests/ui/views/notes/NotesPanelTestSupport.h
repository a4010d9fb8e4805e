#pragma once

#include "../../controllers/notes/NotesWorkspaceFixture.h"
#include "notes/NotesCanvasView.h"

// The notes panel over the fixture's workspace, standing in a host widget (the reading pane's row)
// at a fixed size.
class NotesPanelTest : public NotesWorkspaceFixture {
protected:
    QStringList calls;
    std::unique_ptr<QWidget> host;
    NotesCanvasView* panel = nullptr;

    NotesPanelCallbacks callbacks() {
        return {.navigate =
                    [this](const WorkspaceAnchor& a) {
                        calls.append(QStringLiteral("navigate p%1").arg(a.pageIndex));
                    },
                .startLinking = [this](QUuid) { calls.append(QStringLiteral("link")); },
                .editComment = [this](const WorkspaceObject&) { calls.append(QStringLiteral("edit")); },
                .linkWholeDocument = {},
                .linkChooseText = {},
                .labelSource = {},
                .revealCard =
                    [this](QUuid id) {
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
        panel->model().setDocuments(
            {LibraryDocument{.id = doc, .title = QStringLiteral("Rao v. State")},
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
        return {.documentId = document,
                .pageIndex = page,
                .quads = {WorkspaceAnchor::quad(QRectF(72, 600, 200, 12))},
                .label = std::move(label)};
    }
    void tick() { clock->advance(std::chrono::seconds(1)); }
};
