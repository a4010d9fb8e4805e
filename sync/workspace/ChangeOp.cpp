/*
 * Maps change operations to and from their written text through one table; the hash is the hash of
 * that text, so a case and its text hash alike.
 */
#include "sync/workspace/ChangeOp.h"

#include "sync/workspace/EnumText.h"

namespace {
constexpr EnumTexts<ChangeOp, 2> kTexts{{{ChangeOp::upsert, u"upsert"}, {ChangeOp::delete_, u"delete"}}};
} // namespace

QString rawValue(ChangeOp value) {
    return enumText(kTexts, value);
}

std::optional<ChangeOp> parseChangeOp(QStringView text) {
    return enumFromText(kTexts, text);
}

size_t qHash(ChangeOp value, size_t seed) noexcept {
    return qHash(rawValue(value), seed);
}
