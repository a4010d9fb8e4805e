#include "WorkspacePersistence.h"

QCoro::Task<Result<Done, PersistenceFailure>> WorkspacePersistence::append(SnapshotDelta) {
    co_return PersistenceFailure{QStringLiteral("this persistence stores whole snapshots only")};
}
