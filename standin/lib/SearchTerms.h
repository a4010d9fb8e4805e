#pragma once

#include <QString>
#include <QStringList>
#include <variant>

namespace standin {

// Every word of a search becomes one term of a full-text query that must match them all, so the
// cost of a query grows with its words: a search is held to a few hundred characters and a few
// distinct words (a word typed twice is one term).
struct SearchTerms {
    static constexpr int kMaxChars = 500;
    static constexpr int kMaxWords = 16;

    // The distinct words of text (compared without case, first spelling kept), or the sentence
    // that refuses the search.
    static std::variant<QStringList, QString> distinct(const QString& text, const QStringList& words);
    static QString tooLong();
    // The reply when a search's query ran out of time.
    static QString tookTooLong();
};

} // namespace standin
