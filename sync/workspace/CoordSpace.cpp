/*
 * Converts coordinate spaces to and from their written text through one shared table, and hashes a
 * space as the hash of that text, so a space and its text hash alike.
 */
#include "sync/workspace/CoordSpace.h"

#include "sync/workspace/EnumText.h"

namespace {
constexpr EnumTexts<CoordSpace, 2> kTexts{
    {{CoordSpace::document, u"document"}, {CoordSpace::canvas, u"canvas"}}};
} // namespace

QString rawValue(CoordSpace value) {
    return enumText(kTexts, value);
}

std::optional<CoordSpace> parseCoordSpace(QStringView text) {
    return enumFromText(kTexts, text);
}

size_t qHash(CoordSpace value, size_t seed) noexcept {
    return qHash(rawValue(value), seed);
}
