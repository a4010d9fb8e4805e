#include "sync/workspace/SyncEntityType.h"

#include "sync/workspace/EnumText.h"

namespace {
constexpr EnumTexts<SyncEntityType, 2> kTexts{
    {{SyncEntityType::object, u"object"}, {SyncEntityType::link, u"link"}}};
} // namespace

QString rawValue(SyncEntityType value) {
    return enumText(kTexts, value);
}

std::optional<SyncEntityType> parseSyncEntityType(QStringView text) {
    return enumFromText(kTexts, text);
}

size_t qHash(SyncEntityType value, size_t seed) noexcept {
    return qHash(rawValue(value), seed);
}
