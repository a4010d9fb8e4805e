/*
 * Checks that PhoneNumberText::display groups +91 followed by exactly ten digits as "+91 98765
 * 43210" and returns every other input unchanged. This includes one digit short or over, a letter,
 * other country codes, no plus sign and an empty string.
 */
#include "signin/PhoneNumberText.h"

#include <gtest/gtest.h>

namespace {

TEST(PhoneNumberText, AnIndianMobileNumberIsGroupedAndAnythingElseStaysAsItIs) {
    const struct {
        const char* number;
        const char* shown;
    } cases[] = {
        {"+919876543210", "+91 98765 43210"}, {"+91987654321", "+91987654321"}, // one digit short
        {"+9198765432100", "+9198765432100"},                                   // one too many
        {"+91987654321x", "+91987654321x"},   {"+14155550123", "+14155550123"},
        {"9876543210", "9876543210"},         {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhoneNumberText::display(QString::fromUtf8(c.number)).toStdString(), c.shown) << c.number;
}

} // namespace
