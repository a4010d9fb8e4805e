#pragma once

#include "AsyncTest.h"
#include "core/Clock.h"
#include "workspace/WorkspaceController.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A project's workspace in a temporary folder, on a clock that moves only when the test says so,
// with two documents for cards to point into.
class NotesWorkspaceFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    const QUuid projectId = QUuid::createUuid();
    const QUuid doc = QUuid::createUuid();
    const QUuid otherDoc = QUuid::createUuid();
    std::shared_ptr<WorkspaceController> workspace =
        std::make_shared<WorkspaceController>(projectId, projectId, dir.filePath(QStringLiteral("ws.json")),
                                              nullptr, WorkspaceController::ProvisionSpace{}, clock);

    void SetUp() override { await(workspace->load()); }
};
