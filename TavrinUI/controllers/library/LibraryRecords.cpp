#include "LibraryProject.h"

#include <QHashFunctions>

namespace {
template <typename T> size_t hashOptional(const std::optional<T>& value, size_t seed) {
    if (!value)
        return qHashMulti(seed, 0);
    return qHashMulti(seed, 1, *value);
}
} // namespace

size_t qHash(const LibraryDocument& d, size_t seed) {
    seed = qHashMulti(seed, d.id, d.title);
    seed = hashOptional(d.url, seed);
    seed = qHashMulti(seed, d.annotations.size());
    for (const ReaderAnnotation& annotation : d.annotations)
        seed = qHash(annotation, seed);
    seed = hashOptional(d.fileId, seed);
    seed = qHashMulti(seed, d.uploaded);
    seed = hashOptional(d.folder, seed);
    seed = hashOptional(d.aiStatus, seed);
    return hashOptional(d.uploadError, seed);
}

size_t qHash(const LibraryProject& p, size_t seed) {
    seed = qHashMulti(seed, p.id, p.title, p.documents.size());
    for (const LibraryDocument& document : p.documents)
        seed = qHash(document, seed);
    seed = qHashMulti(seed, p.syncEnabled);
    return hashOptional(p.cnr, seed);
}
