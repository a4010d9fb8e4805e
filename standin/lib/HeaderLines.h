#pragma once

namespace standin {

// Follows a request's line and header lines as the server reads them, and tells whether one is
// malformed in a way the HTTP library would pass over in silence: a line ended by a bare line feed,
// a header line without a colon, a name that is not a token (a space before the colon, a line
// folded onto the one before), or a NUL byte anywhere. Passed over, "Transfer-Encoding chunked"
// would leave the body to be read as the next request, and a NUL would cut a value short wherever
// it is read as a C string.
class HeaderLines {
public:
    // Whether a character may stand in a header's name (a token: letters, digits and a few marks).
    static bool isTokenChar(char c);

    void take(char c);
    bool malformed() const { return m_malformed; }

private:
    void endLine();

    enum class Part { RequestLine, Name, Value, Ended };
    Part m_part = Part::RequestLine;
    bool m_afterReturn = false;
    int m_nameLength = 0;
    bool m_lineEmpty = true;
    bool m_malformed = false;
};

} // namespace standin
