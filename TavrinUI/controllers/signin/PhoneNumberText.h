#pragma once

#include <QString>

// How a phone number is shown to a person.
namespace PhoneNumberText {

// An Indian mobile number ("+91" and ten digits) in the groups people read it in, "+91 98765 43210";
// any other text as it is.
QString display(const QString& number);

} // namespace PhoneNumberText
