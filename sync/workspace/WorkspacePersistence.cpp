#include "sync/workspace/WorkspacePersistence.h"

QCoro::Task<Result<Done, PersistenceFailure>> WorkspacePersistence::append(SnapshotDelta) {
    co_return PersistenceFailure{QStringLiteral("this persistence stores whole snapshots only")};
}

QCoro::Task<Result<std::optional<WorkspaceContent>, PersistenceFailure>> WorkspacePersistence::loadContent() {
    auto loaded = co_await load();
    if (!loaded)
        co_return loaded.error();
    if (!loaded->has_value())
        co_return std::optional<WorkspaceContent>();
    co_return std::optional(WorkspaceContent::from(**loaded));
}
