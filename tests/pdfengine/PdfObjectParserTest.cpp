#include "pdfengine/PdfObjectParser.h"

#include <gtest/gtest.h>

namespace {

// Every spelling of a number reads as the decimal it spells, plain digit runs (which are read without
// the general conversion) and the rest alike, however long.
TEST(PdfObjectParser, NumbersReadAsTheirDecimalSpelling) {
    const QByteArray spellings[] = {"0",
                                    "007",
                                    "42",
                                    "123456789012345",
                                    "999999999999999",
                                    "1234567890123456",
                                    "99999999999999999999",
                                    "12.5",
                                    "-3",
                                    "+4",
                                    ".5",
                                    "4.",
                                    "-0",
                                    "0000000000000001"};
    for (const QByteArray& spelling : spellings) {
        const PdfValue value = PdfObjectParser(spelling).parse();
        EXPECT_EQ(value.type, PdfValue::Type::Number) << spelling.constData();
        EXPECT_EQ(value.number, QByteArrayView(spelling).toDouble()) << spelling.constData();
    }
    // Inside objects, and as the object number of a reference.
    const PdfValue array = PdfObjectParser("[ 612 792.5 000123 4 0 R ]").parse();
    ASSERT_EQ(array.items.size(), 4u);
    EXPECT_EQ(array.items[0].number, 612);
    EXPECT_EQ(array.items[1].number, 792.5);
    EXPECT_EQ(array.items[2].number, 123);
    EXPECT_EQ(array.items[3].type, PdfValue::Type::Ref);
    EXPECT_EQ(array.items[3].number, 4);
}

} // namespace
