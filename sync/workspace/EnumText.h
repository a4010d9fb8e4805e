/*
 * Lookups over an enumeration's text table for the rawValue and parse functions; both scan the
 * table entry by entry.
 */
#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>
#include <utility>

// The text table behind the workspace enumerations: one entry per case, in declaration order.
template <typename E, std::size_t N> using EnumTexts = std::array<std::pair<E, const char16_t*>, N>;

template <typename E, std::size_t N> QString enumText(const EnumTexts<E, N>& table, E value) {
    for (const auto& [item, text] : table)
        if (item == value)
            return QString::fromUtf16(text);
    // A value that is missing from the table gives an empty string.
    return {};
}

template <typename E, std::size_t N>
std::optional<E> enumFromText(const EnumTexts<E, N>& table, QStringView text) {
    for (const auto& [item, itemText] : table)
        if (text == QStringView(itemText))
            return item;
    // Matching is exact and case-sensitive; unknown text gives nullopt rather than some default
    // case.
    return std::nullopt;
}
