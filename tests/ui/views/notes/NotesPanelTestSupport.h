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

    // Records what a panel asks of the reading pane; a revealed card becomes the panel's focus.
    void record(NotesCanvasView& view) {
        NotesPanelModel* model = &view.model();
        QObject::connect(model, &NotesPanelModel::navigateRequested, [this](const WorkspaceAnchor& a) {
            calls.append(QStringLiteral("navigate p%1").arg(a.pageIndex));
        });
        QObject::connect(model, &NotesPanelModel::startLinkingRequested,
                         [this] { calls.append(QStringLiteral("link")); });
        QObject::connect(model, &NotesPanelModel::editRequested,
                         [this] { calls.append(QStringLiteral("edit")); });
        QObject::connect(model, &NotesPanelModel::revealRequested, [this, model](QUuid id) {
            calls.append(QStringLiteral("reveal"));
            model->setFocusCardId(id);
        });
    }

    // The panel at the right of a host, as the pane places it beside the page.
    NotesCanvasView& show(bool asList = false, QSize size = {360, 640}, int originX = 600) {
        host = std::make_unique<QWidget>();
        host->resize(originX + size.width(), size.height());
        panel = new NotesCanvasView(workspace, clock, host.get());
        record(*panel);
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
