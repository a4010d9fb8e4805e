#include "pdfengine/PdfSearchWarningFilter.h"

#include <QString>
#include <atomic>
#include <cstring>

namespace {

// Qt's handler is a plain function: the one it passes messages on to has to be kept where it can see it.
std::atomic<QtMessageHandler> passedTo{nullptr};

void filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (PdfSearchWarningFilter::drops(type, context.category, message))
        return;
    if (const QtMessageHandler next = passedTo.load())
        next(type, context, message);
}

} // namespace

PdfSearchWarningFilter::PdfSearchWarningFilter() : m_previous(qInstallMessageHandler(filter)) {
    passedTo = m_previous;
}

PdfSearchWarningFilter::~PdfSearchWarningFilter() {
    qInstallMessageHandler(m_previous);
    passedTo = nullptr;
}

bool PdfSearchWarningFilter::drops(QtMsgType type, const char* category, const QString& message) {
    return type == QtWarningMsg && (!category || std::strcmp(category, "default") == 0) &&
           message.startsWith(QLatin1String("search string \"")) &&
           message.contains(QLatin1String("\" not found in context \""));
}
