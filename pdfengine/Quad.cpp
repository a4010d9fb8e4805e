#include "pdfengine/Quad.h"

size_t qHash(const Quad& quad, size_t seed) {
    // qHash(double) hashes 0 and -0 alike, matching the numeric equality above.
    return qHashMulti(seed, quad.x, quad.y, quad.width, quad.height);
}
