#pragma once

#include <QtGlobal>

// While it lives, drops the one warning QtPdf 6.4's search writes for every hit whose case differs from
// the needle's ("search string … not found in context …", through the default category, which no
// logging rule of QtPdf's own silences): a common word writes thousands of lines during a search.
// Every other message goes on to the handler installed before it, which it puts back at its end. One
// at a time, made on the main thread before any search runs (Qt's handler is process-wide).
class PdfSearchWarningFilter {
public:
    PdfSearchWarningFilter();
    ~PdfSearchWarningFilter();
    PdfSearchWarningFilter(const PdfSearchWarningFilter&) = delete;
    PdfSearchWarningFilter& operator=(const PdfSearchWarningFilter&) = delete;

    // Whether a message is the one dropped.
    static bool drops(QtMsgType type, const char* category, const QString& message);

private:
    QtMessageHandler m_previous;
};
