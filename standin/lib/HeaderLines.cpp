/*
 * Takes request bytes one at a time through a small state machine: request line, then header names
 * and values, then the empty line that ends the headers. The malformed flag, once set, never
 * clears.
 */
#include "HeaderLines.h"

#include <cstring>

namespace standin {

bool HeaderLines::isTokenChar(char c) {
    // The NUL test is needed because strchr also finds the string's terminating NUL.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

void HeaderLines::take(char c) {
    if (m_part == Part::Ended)
        return;
    if (c == '\0')
        m_malformed = true;
    if (c == '\n') {
        if (!m_afterReturn)
            m_malformed = true;
        endLine();
        return;
    }
    // A carriage return followed by anything but a line feed, as in "a\rb", marks the line
    // malformed.
    if (m_afterReturn) // a carriage return inside a line
        m_malformed = true;
    m_afterReturn = c == '\r';
    if (m_afterReturn)
        return;
    m_lineEmpty = false;
    // Only the bytes before the first colon are checked; value bytes pass unchecked.
    if (m_part != Part::Name)
        return;
    if (c == ':') {
        if (m_nameLength == 0)
            m_malformed = true;
        m_part = Part::Value;
    } else if (isTokenChar(c)) {
        ++m_nameLength;
    } else {
        m_malformed = true;
    }
}

void HeaderLines::endLine() {
    // The request line itself is not checked; its line ending only moves on to header names.
    if (m_part == Part::RequestLine)
        m_part = Part::Name;
    else if (m_lineEmpty)
        m_part = Part::Ended; // the empty line after the headers
    else if (m_part == Part::Name)
        m_malformed = true; // a header line without a colon
    else
        m_part = Part::Name;
    m_afterReturn = false;
    m_nameLength = 0;
    // Reset for the next line, so a line ending that follows at once counts as the empty line
    // ending the headers.
    m_lineEmpty = true;
}

} // namespace standin
