/*
 * Turns case PDFs into sentence-sized passages and picks the ones that best match a question. Each
 * document's pages are read under one process-wide lock and split into sentences; sentences of at
 * least 12 characters become passages tagged with the file title and a 1-based page number. A
 * question and each passage are reduced to their distinct uncommon words. A passage scores one
 * point for each question word it contains.
 */
#include "DocumentPassages.h"

#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <mutex>

namespace standin {

namespace {

// Every PDF load and text read runs under this single lock, so only one document is read at a time
// across threads.
std::mutex& pdfMutex() {
    static std::mutex mutex;
    return mutex;
}

// Words dropped before matching: question words and "case", which would otherwise match almost
// every passage.
const QSet<QString>& commonWords() {
    static const QSet<QString> words{
        QStringLiteral("the"),   QStringLiteral("and"),   QStringLiteral("for"),  QStringLiteral("was"),
        QStringLiteral("were"),  QStringLiteral("what"),  QStringLiteral("when"), QStringLiteral("where"),
        QStringLiteral("which"), QStringLiteral("who"),   QStringLiteral("why"),  QStringLiteral("how"),
        QStringLiteral("does"),  QStringLiteral("did"),   QStringLiteral("this"), QStringLiteral("that"),
        QStringLiteral("with"),  QStringLiteral("from"),  QStringLiteral("are"),  QStringLiteral("has"),
        QStringLiteral("have"),  QStringLiteral("his"),   QStringLiteral("her"),  QStringLiteral("its"),
        QStringLiteral("any"),   QStringLiteral("about"), QStringLiteral("case"), QStringLiteral("grill"),
        QStringLiteral("tell"),  QStringLiteral("say"),   QStringLiteral("says"), QStringLiteral("into"),
        QStringLiteral("there"), QStringLiteral("their"), QStringLiteral("not"),  QStringLiteral("but"),
    };
    return words;
}

} // namespace

QStringList pdfPageTexts(const QString& path) {
    std::lock_guard lock(pdfMutex());
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None)
        return {};
    QStringList pages;
    for (int page = 0; page < document.pageCount(); ++page)
        pages.append(document.getAllText(page).text());
    return pages;
}

std::vector<Passage> passagesOf(const std::vector<DocumentFile>& files) {
    static const QRegularExpression sentenceEnd(QStringLiteral("(?<=[.?!])\\s+(?=[A-Z])"));
    // "No. 245", "C.R. No." and the like end no sentence.
    static const QRegularExpression abbreviation(QStringLiteral(
        "(?:^|\\s)(?:(?:[A-Z]\\.)+|No|Nos|Rs|Dr|Mr|Mrs|Ms|Sr|Jr|St|vs|viz|Ltd|Pvt|Co|Ors|Anr)\\.?$"));
    std::vector<Passage> passages;
    for (const DocumentFile& file : files) {
        const QStringList pages = pdfPageTexts(file.path);
        for (int page = 0; page < pages.size(); ++page) {
            QStringList sentences;
            // A split needs whitespace after . ? or ! and a capital next, so "No. 245" stays
            // whole; in "C.R. No." the split before "No" is joined back because "C.R." matches the
            // abbreviation pattern.
            for (const QString& piece : pages[page].simplified().split(sentenceEnd, Qt::SkipEmptyParts)) {
                if (!sentences.isEmpty() && sentences.last().contains(abbreviation))
                    sentences.last() += u' ' + piece;
                else
                    sentences.append(piece);
            }
            for (const QString& sentence : std::as_const(sentences))
                if (sentence.size() >= 12)
                    passages.push_back({file.title, page + 1, sentence.trimmed()});
        }
    }
    return passages;
}

QStringList meaningfulWords(const QString& text) {
    static const QRegularExpression nonLetters(QStringLiteral("[^\\p{L}\\p{N}]+"));
    QStringList words;
    QSet<QString> seen; // a list's contains() would make a long text cost the square of its words
    // Words are lowercased and split at each run of characters that are not letters or digits:
    // "charge-sheet" gives "charge" and "sheet". Each word is kept once, in first-seen order.
    for (const QString& word : text.toLower().split(nonLetters, Qt::SkipEmptyParts))
        if (word.size() >= 3 && !commonWords().contains(word) && !seen.contains(word)) {
            seen.insert(word);
            words.append(word);
        }
    return words;
}

std::vector<Passage> bestPassages(const std::vector<Passage>& passages, const QString& question, int count) {
    const QStringList wanted = meaningfulWords(question);
    std::vector<std::pair<int, size_t>> scored;
    for (size_t i = 0; i < passages.size(); ++i) {
        const QStringList list = meaningfulWords(passages[i].text);
        const QSet<QString> words(list.begin(), list.end());
        int score = 0;
        for (const QString& word : wanted)
            if (words.contains(word))
                ++score;
        if (score > 0)
            scored.push_back({score, i});
    }
    // The stable sort keeps passages of equal score in document order; passages scoring zero were
    // already left out, so fewer than `count` may come back.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Passage> best;
    for (size_t i = 0; i < scored.size() && int(best.size()) < count; ++i)
        best.push_back(passages[scored[i].second]);
    return best;
}

} // namespace standin
