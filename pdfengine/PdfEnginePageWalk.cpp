#include "pdfengine/PdfEnginePageWalk.h"

#include "core/HexDigits.h"

#include <QByteArray>
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace {

// The engine's own nesting limit for one value.
constexpr int maxValueDepth = 64;

constexpr bool isWhite(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}
constexpr bool isDelimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}
constexpr bool isNumeric(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-';
}

struct Word {
    QByteArrayView text;
    qsizetype start = 0;
    bool number = false;
    bool operator==(QByteArrayView other) const { return text == other; }
};

// A value as far as the page walk cares: a reference, a name's or a string's text, an array's
// references, or a dictionary's /Type and /Kids.
struct Value {
    enum class Kind { None, Ref, Text, Array, Dict, Other };
    Kind kind = Kind::None;
    int ref = 0;
    QByteArray text;
    std::vector<int> refs;             // Array: its references, in order
    std::unique_ptr<Value> type, kids; // Dict: the last of each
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

    Value value(int depth = 1) {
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
                out.ref = word.text.toInt();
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
            literalString(out.text);
            return out;
        }
        if (word == "<") {
            out.kind = Value::Kind::Text;
            hexString(out.text);
            return out;
        }
        if (word == "[") {
            out.kind = Value::Kind::Array;
            while (Value item = value(depth + 1)) {
                if (item.kind == Value::Kind::Ref)
                    out.refs.push_back(item.ref);
            }
            return out;
        }
        if (word.text[0] == '/') {
            out.kind = Value::Kind::Text;
            out.text = nameText(word.text.sliced(1));
            return out;
        }
        if (word == "<<")
            return dictionary(depth);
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
        const qsizetype n = m_bytes.size();
        for (;;) {
            while (m_pos < n && isWhite(m_bytes[m_pos]))
                ++m_pos;
            if (m_pos >= n || m_bytes[m_pos] != '%')
                break;
            while (m_pos < n && m_bytes[m_pos] != '\r' && m_bytes[m_pos] != '\n')
                ++m_pos;
        }
        if (m_pos >= n)
            return {};
        const qsizetype start = m_pos;
        const char c = m_bytes[m_pos++];
        if (isDelimiter(c)) {
            if (c == '/') {
                while (m_pos < n && !isWhite(m_bytes[m_pos]) && !isDelimiter(m_bytes[m_pos]))
                    ++m_pos;
            } else if ((c == '<' || c == '>') && m_pos < n && m_bytes[m_pos] == c) {
                ++m_pos;
            }
            return {m_bytes.sliced(start, m_pos - start), start, false};
        }
        while (m_pos < n && !isWhite(m_bytes[m_pos]) && !isDelimiter(m_bytes[m_pos]))
            ++m_pos;
        const QByteArrayView text = m_bytes.sliced(start, m_pos - start);
        return {text, start, std::all_of(text.begin(), text.end(), isNumeric)};
    }

    Value dictionary(int depth) {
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
            const QByteArray key = nameText(word.text.sliced(1));
            Value item = value(depth + 1);
            if (!item)
                continue;
            if (key == "Type")
                out.type = std::make_unique<Value>(std::move(item));
            else if (key == "Kids")
                out.kids = std::make_unique<Value>(std::move(item));
        }
        const qsizetype after = m_pos;
        if (next() == "stream" && depth > 1)
            skipStreamData(); // a stream inside a value: the engine reads its data and goes on after it
        else
            m_pos = after;
        return out;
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
    void literalString(QByteArray& text) {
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
                    if (text.size() < 16)
                        text.append(escaped);
                }
                continue;
            }
            if (c == ')' && level-- == 0)
                break;
            if (c == '(')
                ++level;
            if (text.size() < 16)
                text.append(c);
        }
        charge();
    }

    void hexString(QByteArray& text) {
        const qsizetype n = m_bytes.size();
        int high = -1;
        while (m_pos < n && m_bytes[m_pos] != '>') {
            const int digit = hex::digitValue(m_bytes[m_pos++]);
            if (digit < 0)
                continue;
            if (high < 0) {
                high = digit;
            } else {
                if (text.size() < 16)
                    text.append(char(high * 16 + digit));
                high = -1;
            }
        }
        if (m_pos < n)
            ++m_pos;
        charge();
    }

    QByteArrayView m_bytes;
    qsizetype m_pos;
    qsizetype m_furthest; // how far the reading has been
    qsizetype& m_budget;
};

// The children a definition gives its object in the engine's walk, if it can be a node there: a
// dictionary whose /Type reads "Pages" (a reference is followed by the engine: taken as maybe),
// through its /Kids (one reference or an array's), or an array object, through its references.
bool addChildren(const Value& value, std::vector<int>& children) {
    if (value.kind == Value::Kind::Array) {
        children.insert(children.end(), value.refs.begin(), value.refs.end());
        return true;
    }
    if (value.kind != Value::Kind::Dict || !value.type || !value.kids)
        return false;
    const Value& type = *value.type;
    if (!(type.kind == Value::Kind::Ref || (type.kind == Value::Kind::Text && type.text == "Pages")))
        return false;
    const Value& kids = *value.kids;
    if (kids.kind == Value::Kind::Ref)
        children.push_back(kids.ref);
    else if (kids.kind == Value::Kind::Array)
        children.insert(children.end(), kids.refs.begin(), kids.refs.end());
    return true;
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
    // Each node's children, of all its definitions one after the other; ends[i] is where the i-th
    // definition's children end.
    struct Node {
        std::vector<int> kids;
        std::vector<size_t> ends;
    };
    std::unordered_map<int, Node> nodes;
    for (const PdfObjectDefinition& definition : definitions) {
        EngineReader reader(definition.data, definition.valueAt, lexBudget);
        const Value value = reader.value();
        if (lexBudget < 0)
            return PdfEngineWalk::TooCostly;
        std::vector<int> found;
        if (addChildren(value, found)) {
            Node& node = nodes[definition.number];
            node.kids.insert(node.kids.end(), found.begin(), found.end());
            node.ends.push_back(node.kids.size());
        }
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
