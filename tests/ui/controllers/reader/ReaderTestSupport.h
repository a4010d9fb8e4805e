#pragma once

#include "AsyncTest.h"
#include "Clock.h"
#include "pdf/InkDrawing.h"
#include "reader/InkStrokeStyle.h"
#include "reader/ReaderBindings.h"
#include "reader/ReaderDetailModel.h"
#include "workspace/WorkspaceController.h"

#include <QSemaphore>
#include <QSettings>
#include <QThreadPool>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// Keeps every thread of the global pool busy until released, so that file work the code under test
// hands to the pool (the workspace's first read) waits for the test.
class PoolLatch {
public:
    PoolLatch() : m_threads(QThreadPool::globalInstance()->maxThreadCount()) {
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([this] {
                m_started.release();
                m_gate.acquire();
            });
        m_started.acquire(m_threads);
    }
    ~PoolLatch() { release(); }
    void release() {
        m_gate.release(m_threads);
        m_threads = 0;
    }

private:
    int m_threads;
    QSemaphore m_started;
    QSemaphore m_gate;
};

// A document of a project whose workspace keeps its snapshot in a fresh temporary folder, a manual
// clock, the shell's bindings and settings of its own: what a reading pane is built from.
class ReaderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<QSettings> settings =
        std::make_shared<QSettings>(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const QUuid projectId = QUuid::createUuid();
    std::shared_ptr<WorkspaceController> workspace = std::make_shared<WorkspaceController>(
        projectId, projectId, dir.filePath(QStringLiteral("ws.json")), nullptr, WorkspaceController::ProvisionSpace{},
        clock);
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

    std::unique_ptr<ReaderDetailModel> makeModel(ReaderRequests requests = {},
                                                 std::optional<WorkspaceAnchor> pending = std::nullopt) {
        ReaderDetailModel::Inputs inputs{.document = document, .workspace = workspace, .pendingAnchor = pending};
        return std::make_unique<ReaderDetailModel>(inputs, bindings, std::move(requests), environment());
    }

    // A model whose load has filled its store.
    std::unique_ptr<ReaderDetailModel> loadedModel(ReaderRequests requests = {}) {
        auto model = makeModel(std::move(requests));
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

    QList<double> workspaceInk(qint64 page) const { return strokeXs(workspace->documentInkNow(document.id).value(page)); }
};
