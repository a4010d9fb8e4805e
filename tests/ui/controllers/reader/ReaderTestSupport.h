#pragma once

#include "AsyncTest.h"
#include "common/ReaderBindings.h"
#include "core/Clock.h"
#include "core/Settings.h"
#include "pdf/InkDrawing.h"
#include "reader/InkStrokeStyle.h"
#include "reader/ReaderDetailModel.h"
#include "workspace/WorkspaceController.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A document of a project whose workspace keeps its snapshot in a fresh temporary folder, a manual
// clock, the shell's bindings and settings of its own: what a reading pane is built from.
class ReaderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<Settings> settings =
        std::make_shared<Settings>(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const QUuid projectId = QUuid::createUuid();
    std::shared_ptr<WorkspaceController> workspace =
        std::make_shared<WorkspaceController>(projectId, projectId, dir.filePath(QStringLiteral("ws.json")),
                                              nullptr, WorkspaceController::ProvisionSpace{}, clock);
    ReaderBindings bindings;
    LibraryDocument document = makeDocument();

    static LibraryDocument makeDocument(QList<ReaderAnnotation> annotations = {}) {
        LibraryDocument d;
        d.id = QUuid::createUuid();
        d.title = QStringLiteral("Bail application");
        d.annotations = std::move(annotations);
        return d;
    }

    ReaderDetailModel::Environment environment() const {
        return ReaderDetailModel::Environment{.clock = clock, .settings = settings};
    }

    std::unique_ptr<ReaderDetailModel> makeModel(std::optional<WorkspaceAnchor> pending = std::nullopt) {
        ReaderDetailModel::Inputs inputs{
            .document = document, .workspace = workspace, .pendingAnchor = pending};
        return std::make_unique<ReaderDetailModel>(inputs, bindings, environment());
    }

    // A model whose load has filled its store.
    std::unique_ptr<ReaderDetailModel> loadedModel() {
        auto model = makeModel();
        await(model->markup().load(std::nullopt));
        return model;
    }

    static InkStroke stroke(double x, InkTool tool = InkTool::Pen) {
        return InkStrokeStyle::stroke(tool, {QPointF(x, 100), QPointF(x + 20, 120)});
    }

    // The x of the first point of each stroke in page ink bytes: enough to tell strokes apart.
    static QList<double> strokeXs(const QByteArray& json) {
        QList<double> xs;
        if (const auto drawing = InkDrawing::fromJson(json))
            for (const InkStroke& s : drawing->strokes)
                xs.append(s.points.value(0).x());
        return xs;
    }

    QList<double> workspaceInk(qint64 page) const {
        return strokeXs(workspace->documentInkNow(document.id).value(page));
    }
};
