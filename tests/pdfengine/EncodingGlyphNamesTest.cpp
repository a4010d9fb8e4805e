#include "pdfengine/EncodingGlyphNames.h"

#include <gtest/gtest.h>
#include <string>

// The names the engine gives codes, where a table shifted by one would give a neighbour's: the ends of
// each range, and the codes where the engine's tables differ from the published encodings.
TEST(EncodingGlyphNames, NamesCodesAsTheEngineDoes) {
    const struct {
        const char* (*names)(uchar);
        uchar code;
        const char* expected; // none: no name
    } cases[] = {
        {winAnsiGlyphName, 0x1F, nullptr},        {winAnsiGlyphName, 0x20, "space"},
        {winAnsiGlyphName, 0x27, "quotesingle"},  {winAnsiGlyphName, 0x60, "grave"},
        {winAnsiGlyphName, 0x7E, "asciitilde"},   {winAnsiGlyphName, 0x7F, "bullet"},
        {winAnsiGlyphName, 0x81, "bullet"},       {winAnsiGlyphName, 0x9F, "Ydieresis"},
        {winAnsiGlyphName, 0xA0, "space"},        {winAnsiGlyphName, 0xAD, "hyphen"},
        {winAnsiGlyphName, 0xD7, "multiply"},     {winAnsiGlyphName, 0xFF, "ydieresis"},
        {macRomanGlyphName, 0x7F, nullptr},       {macRomanGlyphName, 0x80, "Adieresis"},
        {macRomanGlyphName, 0xAD, "notequal"},    {macRomanGlyphName, 0xCA, "space"},
        {macRomanGlyphName, 0xDB, "currency"},    {macRomanGlyphName, 0xDE, "fi"},
        {macRomanGlyphName, 0xF0, "apple"},       {macRomanGlyphName, 0xFF, "caron"},
        {standardGlyphName, 0x27, "quoteright"},  {standardGlyphName, 0x7F, nullptr},
        {standardGlyphName, 0xA9, "quotesingle"}, {standardGlyphName, 0xFB, "germandbls"},
    };
    for (const auto& c : cases) {
        const char* name = c.names(c.code);
        if (!c.expected)
            EXPECT_EQ(name, nullptr) << int(c.code);
        else
            EXPECT_EQ(std::string(name ? name : "(none)"), c.expected) << int(c.code);
    }
}
