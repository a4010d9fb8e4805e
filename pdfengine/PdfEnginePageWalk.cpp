#include "pdfengine/PdfEnginePageWalk.h"

#include "core/HexDigits.h"
#include "pdfengine/PdfEngineThreads.h"
#include "pdfengine/PdfObjectParser.h"

#include <QByteArray>
#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

// The engine's own nesting limit for one value.
constexpr int maxValueDepth = 64;

// Character classes as the engine's lexer has them (its white space and delimiters are the file
// format's, as our own parser has them), in one table: a word runs to a white space or a delimiter; a
// word of numeric characters alone is a number.
enum : unsigned char { white = 1, delimiter = 2, numeric = 4 };
constexpr std::array<unsigned char, 256> characterClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        if (PdfObjectParser::isSpace(char(c)))
            classes[size_t(c)] = white;
        else if (PdfObjectParser::isDelimiter(char(c)))
            classes[size_t(c)] = delimiter;
    }
    for (unsigned char c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.', '+', '-'})
        classes[c] = numeric;
    return classes;
}();
constexpr unsigned char classOf(char c) {
    return characterClasses[static_cast<unsigned char>(c)];
}

struct Word {
    QByteArrayView text;
    qsizetype start = 0;
    bool number = false;
    bool operator==(QByteArrayView other) const { return text == other; }
};

// An object number as the engine reads one from a numeric word: a sign stepped over, then the digits
// up to the first other character ("2.5 0 R" names object 2); -1 beyond any object's.
int objectNumber(QByteArrayView word) {
    qsizetype i = !word.isEmpty() && (word[0] == '+' || word[0] == '-') ? 1 : 0;
    qint64 number = 0;
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
        number = number * 10 + (word[i] - '0');
        if (number > std::numeric_limits<int>::max())
            return -1;
    }
    return int(number);
}

// A value as far as the page walk cares: a reference, a name's or a string's text, an array's
// references, or a dictionary's /Type and /Kids. Only a value kept (keep in EngineReader::value) has
// its text, references and entries: nothing is made for the values around it.
struct Value {
    enum class Kind { None, Ref, Text, Array, Dict, Other };
    enum class Type { None, Pages, Page, Unknown, Other };
    Kind kind = Kind::None;
    int ref = 0;
    QByteArray text;
    std::vector<int> refs;  // Array: its references, in order; Dict: its /Kids' references
    Type type = Type::None; // Dict: what its last /Type says
    bool hasKids = false;   // Dict: whether it has /Kids
    explicit operator bool() const { return kind != Kind::None; }
};

// Words and values as the engine's lenient parser reads them: every word it cannot use inside a
// dictionary is stepped over, an array ends at the first word that is no value (which is used up),
// and a dictionary ends at ">>", before "endobj", or at the end of the bytes.
class EngineReader {
public:
    EngineReader(QByteArrayView bytes, qsizetype at, qsizetype& budget)
        : m_bytes(bytes), m_pos(std::clamp<qsizetype>(at, 0, bytes.size())), m_furthest(m_pos),
          m_budget(budget) {}

    qsizetype position() const { return m_pos; }

    Word next() {
        Word word = nextWord();
        return charge() ? word : Word{};
    }

    Value value(int depth = 1, bool keep = true) {
        if (depth > maxValueDepth)
            return {};
        const qsizetype saved = m_pos;
        const Word word = next();
        if (word.text.isEmpty())
            return {};
        Value out;
        if (word.number) {
            const qsizetype afterNumber = m_pos;
            if (next().number && next() == "R") {
                out.kind = Value::Kind::Ref;
                out.ref = objectNumber(word.text);
                return out;
            }
            m_pos = afterNumber;
            out.kind = Value::Kind::Other;
            return out;
        }
        if (word == "true" || word == "false" || word == "null") {
            out.kind = Value::Kind::Other;
            return out;
        }
        if (word == "(") {
            out.kind = Value::Kind::Text;
            literalString(out.text, keep);
            return out;
        }
        if (word == "<") {
            out.kind = Value::Kind::Text;
            hexString(out.text, keep);
            return out;
        }
        if (word == "[") {
            out.kind = Value::Kind::Array;
            while (Value item = value(depth + 1, false)) {
                if (keep && item.kind == Value::Kind::Ref)
                    out.refs.push_back(item.ref);
            }
            return out;
        }
        if (word.text[0] == '/') {
            out.kind = Value::Kind::Text;
            if (keep)
                out.text = nameText(word.text.sliced(1));
            return out;
        }
        if (word == "<<")
            return dictionary(depth, keep);
        if (word == ">>")
            m_pos = saved;
        return {};
    }

private:
    // Each byte is paid for once, when the reading first passes it: the engine reads a number's next
    // two words again after looking for "R" in them, and so does this.
    bool charge() {
        if (m_pos > m_furthest) {
            m_budget -= m_pos - m_furthest;
            m_furthest = m_pos;
        }
        if (m_budget >= 0)
            return true;
        m_pos = m_bytes.size();
        return false;
    }

    Word nextWord() {
        // A number's next two words are read twice (after looking for "R" in them): the words read
        // last are kept to be given again.
        for (const Lexed& lexed : m_lexed) {
            if (lexed.from == m_pos && lexed.end > 0) {
                m_pos = lexed.end;
                return lexed.word;
            }
        }
        Lexed& lexed = m_lexed[m_nextLexed++ % m_lexed.size()];
        lexed.from = m_pos;
        lexed.word = lex();
        lexed.end = m_pos;
        return lexed.word;
    }

    Word lex() {
        const qsizetype n = m_bytes.size();
        const char* bytes = m_bytes.data();
        for (;;) {
            while (m_pos < n && classOf(bytes[m_pos]) == white)
                ++m_pos;
            if (m_pos >= n || bytes[m_pos] != '%')
                break;
            while (m_pos < n && bytes[m_pos] != '\r' && bytes[m_pos] != '\n')
                ++m_pos;
        }
        if (m_pos >= n)
            return {};
        const qsizetype start = m_pos;
        const char c = bytes[m_pos++];
        if (classOf(c) == delimiter) {
            if (c == '/') {
                while (m_pos < n && !(classOf(bytes[m_pos]) & (white | delimiter)))
                    ++m_pos;
            } else if ((c == '<' || c == '>') && m_pos < n && bytes[m_pos] == c) {
                ++m_pos;
            }
            return {m_bytes.sliced(start, m_pos - start), start, false};
        }
        bool number = classOf(c) == numeric;
        while (m_pos < n) {
            const unsigned char cls = classOf(bytes[m_pos]);
            if (cls & (white | delimiter))
                break;
            number = number && cls == numeric;
            ++m_pos;
        }
        return {m_bytes.sliced(start, m_pos - start), start, number};
    }

    Value dictionary(int depth, bool keep) {
        Value out;
        out.kind = Value::Kind::Dict;
        for (;;) {
            const Word word = next();
            // The engine drops a dictionary cut off by the end; kept here, which only adds nodes.
            if (word.text.isEmpty() || word == ">>")
                break;
            if (word == "endobj") {
                m_pos = word.start;
                break;
            }
            if (word.text[0] != '/')
                continue;
            const QByteArrayView raw = word.text.sliced(1);
            const QByteArray key = keep && raw.contains('#') ? nameText(raw) : QByteArray();
            const bool isType = keep && (raw == "Type" || key == "Type");
            const bool isKids = keep && (raw == "Kids" || key == "Kids");
            Value item = value(depth + 1, isType || isKids);
            if (!item)
                continue;
            if (isType)
                out.type = typeOf(item);
            if (isKids) {
                out.hasKids = true;
                out.refs.clear();
                if (item.kind == Value::Kind::Ref)
                    out.refs.push_back(item.ref);
                else if (item.kind == Value::Kind::Array)
                    out.refs = std::move(item.refs);
            }
        }
        const qsizetype after = m_pos;
        if (next() == "stream" && depth > 1)
            skipStreamData(); // a stream inside a value: the engine reads its data and goes on after it
        else
            m_pos = after;
        return out;
    }

    // The engine compares a /Type's text, following a reference to it: a reference is taken as maybe
    // "Pages".
    static Value::Type typeOf(const Value& type) {
        if (type.kind == Value::Kind::Ref)
            return Value::Type::Unknown;
        if (type.kind != Value::Kind::Text)
            return Value::Type::Other;
        return type.text == "Pages"  ? Value::Type::Pages
               : type.text == "Page" ? Value::Type::Page
                                     : Value::Type::Other;
    }

    // Stream data is not read for its words: the engine finds its end by its "endstream" (or an
    // "endobj" before it) and reads on from there.
    void skipStreamData() {
        const qsizetype end = m_bytes.indexOf(QByteArrayView("endstream"), m_pos);
        const qsizetype endObject = m_bytes.indexOf(QByteArrayView("endobj"), m_pos);
        const qsizetype stop = end < 0 ? (endObject < 0 ? m_bytes.size() : endObject)
                               : endObject >= 0 && endObject < end ? endObject
                                                                   : end + 9;
        m_pos = stop;
        charge();
    }

    static QByteArray nameText(QByteArrayView raw) {
        QByteArray text;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const auto escaped = raw[i] == '#' ? hex::byteAt(raw, i + 1) : std::nullopt;
            if (escaped) {
                text.append(char(*escaped));
                i += 2;
            } else {
                text.append(raw[i]);
            }
        }
        return text;
    }

    // From just after "(" to just after its closing ")": a backslash takes the next byte whatever
    // it is. The text is kept only as far as it could name a type.
    void literalString(QByteArray& text, bool keep) {
        const qsizetype n = m_bytes.size();
        int level = 0;
        while (m_pos < n) {
            const char c = m_bytes[m_pos++];
            if (c == '\\') {
                if (m_pos < n) {
                    int octal = 0, digits = 0;
                    while (digits < 3 && m_pos < n && m_bytes[m_pos] >= '0' && m_bytes[m_pos] <= '7')
                        octal = octal * 8 + (m_bytes[m_pos++] - '0'), ++digits;
                    const char escaped = digits > 0 ? char(octal) : m_bytes[m_pos++];
                    if (keep && text.size() < 16)
                        text.append(escaped);
                }
                continue;
            }
            if (c == ')' && level-- == 0)
                break;
            if (c == '(')
                ++level;
            if (keep && text.size() < 16)
                text.append(c);
        }
        charge();
    }

    void hexString(QByteArray& text, bool keep) {
        const qsizetype n = m_bytes.size();
        int high = -1;
        while (m_pos < n && m_bytes[m_pos] != '>') {
            const int digit = hex::digitValue(m_bytes[m_pos++]);
            if (digit < 0)
                continue;
            if (high < 0) {
                high = digit;
            } else {
                if (keep && text.size() < 16)
                    text.append(char(high * 16 + digit));
                high = -1;
            }
        }
        if (m_pos < n)
            ++m_pos;
        charge();
    }

    struct Lexed {
        qsizetype from = 0, end = 0; // end 0: nothing kept
        Word word;
    };
    std::array<Lexed, 3> m_lexed{};
    size_t m_nextLexed = 0;
    QByteArrayView m_bytes;
    qsizetype m_pos;
    qsizetype m_furthest; // how far the reading has been
    qsizetype& m_budget;
};

// The children a definition gives its object in the engine's walk, if it can be a node there: a
// dictionary whose /Type reads "Pages" (or may), through its /Kids, or an array object, through its
// references.
bool addChildren(Value& value, std::vector<int>& children) {
    const bool node = value.kind == Value::Kind::Array ||
                      (value.kind == Value::Kind::Dict && value.hasKids &&
                       (value.type == Value::Type::Pages || value.type == Value::Type::Unknown));
    if (node)
        children = std::move(value.refs);
    return node;
}

struct FoundNode {
    int number = 0;
    std::vector<int> kids;
};

// Reads the definitions named the engine's way, on a few threads when there are many, appending the
// nodes among them to `found` in the order given; gives the bytes spent, past `budget` when it ran out.
qsizetype readDefinitions(const std::vector<PdfObjectDefinition>& definitions,
                          const std::vector<size_t>& indices, qsizetype budget,
                          std::vector<FoundNode>& found) {
    constexpr size_t definitionsPerPart = 2048;
    const size_t parts = (indices.size() + definitionsPerPart - 1) / definitionsPerPart;
    std::vector<std::vector<FoundNode>> foundByPart(parts);
    std::atomic<qsizetype> spent{0};
    PdfEngineThreads::forEachPart(parts, std::min(3, QThread::idealThreadCount() - 1), [&](size_t part) {
        const size_t end = std::min(indices.size(), (part + 1) * definitionsPerPart);
        for (size_t i = part * definitionsPerPart; i < end && spent.load() <= budget; ++i) {
            const PdfObjectDefinition& definition = definitions[indices[i]];
            qsizetype left = budget;
            EngineReader reader(definition.data, definition.valueAt, left);
            Value value = reader.value();
            spent += budget - left;
            FoundNode node{definition.number, {}};
            if (left >= 0 && addChildren(value, node.kids))
                foundByPart[part].push_back(std::move(node));
        }
    });
    for (std::vector<FoundNode>& part : foundByPart)
        std::move(part.begin(), part.end(), std::back_inserter(found));
    return spent.load();
}

} // namespace

qsizetype pdfEngineValueAfterHeader(QByteArrayView bytes, qsizetype offset) {
    qsizetype budget = 4096;
    EngineReader reader(bytes, offset, budget);
    if (!reader.next().number || !reader.next().number || !(reader.next() == "obj"))
        return -1;
    return reader.position();
}

PdfEngineWalk pdfEnginePageWalk(const std::vector<PdfObjectDefinition>& definitions, int maxDepth,
                                qsizetype maxSteps, qsizetype lexBudget) {
    // A definition is a /Pages node only where its bytes hold a /Kids key, spelt plainly or with #
    // escapes, and an array object only where a node's /Kids lead to it: the definitions in the
    // file's and streams' bytes that hold neither "Kids" nor "#" are read only when a node names
    // their object (a file's annotations, links and outlines are not read).
    std::unordered_map<const char*, bool> mayHoldKids;
    std::vector<std::pair<int, size_t>> unread; // by object number, then definition
    std::vector<size_t> toRead;
    for (size_t i = 0; i < definitions.size(); ++i) {
        const QByteArrayView data = definitions[i].data;
        auto [holds, added] = mayHoldKids.try_emplace(data.data(), false);
        if (added)
            holds->second =
                data.contains('#') ||
                std::string_view(data.data(), size_t(data.size())).find("Kids") != std::string_view::npos;
        if (holds->second)
            toRead.push_back(i);
        else
            unread.emplace_back(definitions[i].number, i);
    }
    std::sort(unread.begin(), unread.end());
    std::unordered_set<int> asked; // objects whose unread definitions were taken
    std::vector<FoundNode> found;
    qsizetype spent = readDefinitions(definitions, toRead, lexBudget, found);

    // Each node's children, of all its definitions one after the other; ends[i] is where the i-th
    // definition's children end.
    struct Node {
        std::vector<int> kids;
        std::vector<size_t> ends;
    };
    std::unordered_map<int, Node> nodes;
    std::vector<int> named; // objects some node names, whose definitions are read then
    for (size_t taken = 0;;) {
        if (spent > lexBudget)
            return PdfEngineWalk::TooCostly;
        for (; taken < found.size(); ++taken) {
            Node& node = nodes[found[taken].number];
            const std::vector<int>& kids = found[taken].kids;
            node.kids.insert(node.kids.end(), kids.begin(), kids.end());
            node.ends.push_back(node.kids.size());
            named.insert(named.end(), kids.begin(), kids.end());
        }
        std::vector<size_t> more;
        while (!named.empty() && more.empty()) {
            const int number = named.back();
            named.pop_back();
            if (!asked.insert(number).second)
                continue;
            auto waiting = std::lower_bound(unread.begin(), unread.end(), std::pair<int, size_t>(number, 0));
            for (; waiting != unread.end() && waiting->first == number; ++waiting)
                more.push_back(waiting->second);
        }
        if (more.empty())
            break;
        spent += readDefinitions(definitions, more, lexBudget - spent, found);
    }

    // Depth first from every node: a child still on the path closes a loop, whichever definitions
    // it joins; a node's height (the longest way down from it) may not pass maxDepth, nor the steps
    // the engine's walk takes through it (a shared node is walked once for each way to it), under
    // the costliest of its definitions, maxSteps. Each node is finished once.
    struct Finished {
        int height = 0;
        qsizetype steps = 0;
    };
    std::unordered_map<int, Finished> finished;
    std::unordered_set<int> onPath;
    std::vector<std::pair<int, size_t>> path;
    for (const auto& [start, unused] : nodes) {
        if (finished.contains(start))
            continue;
        path.push_back({start, 0});
        onPath.insert(start);
        while (!path.empty()) {
            const int number = path.back().first;
            const Node& node = nodes.find(number)->second;
            if (path.back().second == node.kids.size()) {
                Finished done;
                size_t from = 0;
                for (size_t end : node.ends) {
                    qsizetype steps = 1;
                    for (size_t i = from; i < end; ++i) {
                        const auto below = finished.find(node.kids[i]);
                        const bool leaf = below == finished.end();
                        done.height = std::max(done.height, leaf ? 0 : below->second.height);
                        steps = std::min(maxSteps + 1, steps + (leaf ? 1 : below->second.steps));
                    }
                    done.steps = std::max(done.steps, steps);
                    from = end;
                }
                if (++done.height > maxDepth || done.steps > maxSteps)
                    return PdfEngineWalk::MayLoop;
                finished.emplace(number, done);
                onPath.erase(number);
                path.pop_back();
                continue;
            }
            const int kid = node.kids[path.back().second++];
            if (!nodes.contains(kid) || finished.contains(kid))
                continue;
            if (onPath.contains(kid) || int(path.size()) >= maxDepth)
                return PdfEngineWalk::MayLoop;
            path.push_back({kid, 0});
            onPath.insert(kid);
        }
    }
    return PdfEngineWalk::Ends;
}
