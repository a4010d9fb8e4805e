#pragma once

#include "markdown/InlineMarkdown.h"

#include <QString>
#include <QUrl>

// Styled text for Qt's rich-text labels. Every character of the text is escaped, so nothing in it
// can become markup; only links to http(s) become anchors, any other destination stays plain text.
namespace InlineTextHtml {

struct Weights {
    bool wholeBold = false;     // the whole text in bold
    qsizetype semiboldLead = 0; // the first characters in semibold
};

QString toHtml(const InlineText& text, Weights weights = {});

// Whether a link may be opened, and opens it in the desktop's browser when it may (http and https
// only). Returns whether it was opened.
bool isOpenable(const QUrl& url);
bool open(const QUrl& url);

} // namespace InlineTextHtml
