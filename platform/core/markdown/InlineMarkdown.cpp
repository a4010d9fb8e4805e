/*
 * Parses inline Markdown (escapes, code spans, "*" and "_" emphasis, "~~" strikethrough, inline
 * links and autolinks) into a tree, then flattens that tree into styled runs. The Parser scans
 * left to right and appends Text nodes. For each emphasis run or "[", it also pushes a Delimiter
 * that points back into the node list. A "](...)" turns the innermost "[" into a Link, and
 * processEmphasis pairs openers with closers by splicing the nodes between them under a wrapper.
 * flatten walks the tree with an explicit stack and merges equal styles; dismantle frees the tree
 * iteratively. Bounds on code-span and link-tail searches keep the scan from going quadratic.
 */
#include "InlineMarkdown.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <iterator>
#include <list>
#include <vector>

// Concatenates the runs' text, dropping every style.
QString InlineText::plainText() const {
    QString text;
    for (const InlineRun& run : runs)
        text += run.text;
    return text;
}

// Empty text gives no runs at all, not one empty run.
InlineText InlineText::plain(const QString& text) {
    InlineText result;
    if (!text.isEmpty())
        result.runs.append(InlineRun{text, false, false, false, false, std::nullopt});
    return result;
}

namespace InlineMarkdown {

namespace {

enum class Kind { Text, Code, Emphasis, Strong, Strikethrough, Link };

// Text and Code nodes carry text, a Link carries a destination and children, and the emphasis
// kinds carry only children. std::list keeps iterators valid while nodes are spliced, which
// Delimiter::node relies on.
struct Node {
    Kind kind = Kind::Text;
    QString text;        // Text and Code
    QString destination; // Link
    std::list<Node> children;
};
using Nodes = std::list<Node>;

// A run of "*", "_" or "~" in the text, or a "[" waiting for its "]".
struct Delimiter {
    // node is the Text node holding the run's characters. count is what is still unmatched;
    // original is the run's full length, used by the rule of three. sequence grows in creation
    // order and serves as a position for the bottom checks in processEmphasis.
    Nodes::iterator node;
    QChar character; // '*', '_', '~' or '['
    int count = 0;
    int original = 0;
    bool canOpen = false;
    bool canClose = false;
    quint64 sequence = 0;
};
using Delimiters = std::list<Delimiter>;

// Exactly the four ASCII punctuation ranges, from "!" to "/", ":" to "@", "[" to "`" and "{" to
// "~".
bool isAsciiPunctuation(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
           (u >= 0x7B && u <= 0x7E);
}

// For flanking decisions, any Unicode punctuation or symbol counts, in addition to ASCII
// punctuation.
bool isPunctuation(QChar c) {
    return isAsciiPunctuation(c) || c.isPunct() || c.isSymbol();
}

class Parser {
public:
    // Keeps a reference to the input, so the string must outlive the parser; run moves the node
    // list out and so is meant to be called once.
    explicit Parser(const QString& input) : m_in(input) {}

    // Each branch advances m_pos itself. When "<" does not start an autolink, autolink returns
    // false without moving, and the "<" falls through to plain text. After the scan, emphasis is
    // resolved over every delimiter still listed.
    Nodes run() {
        while (m_pos < m_in.size()) {
            const QChar c = m_in.at(m_pos);
            if (c == u'\\')
                escape();
            else if (c == u'`')
                codeSpan();
            else if (c == u'*' || c == u'_' || c == u'~')
                delimiterRun(c);
            else if (c == u'[')
                openBracket();
            else if (c == u']')
                closeBracket();
            else if (c == u'<' && autolink())
                continue;
            else {
                appendText(QString(c));
                ++m_pos;
            }
        }
        processEmphasis(m_delimiters.begin());
        return std::move(m_nodes);
    }

private:
    // Extends the previous Text node unless it holds a delimiter run, whose characters must stay
    // in their own node so processEmphasis can chop them. Example: "ab*c" yields the nodes "ab",
    // "*" and "c".
    void appendText(const QString& text) {
        if (!m_nodes.empty() && m_nodes.back().kind == Kind::Text && !m_lastIsDelimiter) {
            m_nodes.back().text += text;
            return;
        }
        m_nodes.push_back(Node{Kind::Text, text, {}, {}});
        m_lastIsDelimiter = false;
    }

    // A backslash before ASCII punctuation yields that character literally, so "\*" is a "*" that
    // opens nothing. Before any other character, or at the end, the backslash itself is text.
    void escape() {
        if (m_pos + 1 < m_in.size() && isAsciiPunctuation(m_in.at(m_pos + 1))) {
            appendText(QString(m_in.at(m_pos + 1)));
            m_pos += 2;
        } else {
            appendText(QStringLiteral("\\"));
            ++m_pos;
        }
    }

    void codeSpan() {
        const qsizetype start = m_pos;
        while (m_pos < m_in.size() && m_in.at(m_pos) == u'`')
            ++m_pos;
        const qsizetype ticks = m_pos - start;
        // Once a search has run to the end, where each length of run last occurs is known: an
        // opener with no such run after it is text at once, so no stretch is searched twice.
        if (m_backticksScanned && m_lastRunOfLength.value(ticks, 0) <= start) {
            appendText(m_in.mid(start, ticks));
            return;
        }
        // The closing run of exactly as many backticks.
        qsizetype search = m_pos;
        while (search < m_in.size()) {
            if (m_in.at(search) != u'`') {
                ++search;
                continue;
            }
            const qsizetype runStart = search;
            while (search < m_in.size() && m_in.at(search) == u'`')
                ++search;
            // operator[] creates 0 for a new length. max keeps the furthest start, since a search
            // may begin before runs that are already recorded.
            qsizetype& last = m_lastRunOfLength[search - runStart];
            last = std::max(last, runStart);
            if (search - runStart == ticks) {
                QString content = m_in.mid(m_pos, runStart - m_pos);
                // Strips one leading and one trailing space when both are present and the content
                // is not all blank. Example: "`` `a` ``" gives the code "`a`".
                if (content.size() >= 2 && content.front() == u' ' && content.back() == u' ' &&
                    content.trimmed().size() > 0)
                    content = content.mid(1, content.size() - 2);
                // Code content is taken raw: escapes and delimiters inside it are not interpreted.
                m_nodes.push_back(Node{Kind::Code, content, {}, {}});
                m_lastIsDelimiter = false;
                m_pos = search;
                return;
            }
        }
        m_backticksScanned = true;
        appendText(m_in.mid(start, ticks)); // no closing run: the backticks are text
    }

    // Positions outside the input count as a space, so the start and end of the text act like
    // whitespace for flanking.
    QChar before(qsizetype index) const { return index > 0 ? m_in.at(index - 1) : QChar(u' '); }
    QChar after(qsizetype index) const { return index < m_in.size() ? m_in.at(index) : QChar(u' '); }

    void delimiterRun(QChar c) {
        const qsizetype start = m_pos;
        while (m_pos < m_in.size() && m_in.at(m_pos) == c)
            ++m_pos;
        const int count = int(m_pos - start);
        const QChar prev = before(start);
        const QChar next = after(m_pos);
        // A run is left-flanking when followed by a non-space; when that character is punctuation,
        // the run must also be preceded by space or punctuation. Example: in "a *b" the "*" is
        // left-flanking only, while in "a*b" it is both.
        const bool leftFlanking =
            !next.isSpace() && (!isPunctuation(next) || prev.isSpace() || isPunctuation(prev));
        const bool rightFlanking =
            !prev.isSpace() && (!isPunctuation(prev) || next.isSpace() || isPunctuation(next));
        bool canOpen = leftFlanking;
        bool canClose = rightFlanking;
        // For "_", a run flanked on both sides opens or closes only beside punctuation. So in
        // "snake_case_name" each "_" can neither open nor close.
        if (c == u'_') {
            canOpen = leftFlanking && (!rightFlanking || isPunctuation(prev));
            canClose = rightFlanking && (!leftFlanking || isPunctuation(next));
        }
        // The run gets its own Text node, which the delimiter points to and processEmphasis chops
        // as it matches.
        m_nodes.push_back(Node{Kind::Text, m_in.mid(start, count), {}, {}});
        m_lastIsDelimiter = true;
        // Only "~~" strikes through; other runs of tildes are text.
        if (c == u'~' && count != 2)
            return;
        m_delimiters.push_back(
            Delimiter{std::prev(m_nodes.end()), c, count, count, canOpen, canClose, ++m_sequence});
    }

    void openBracket() {
        // The "[" is kept as a Text node, so it stays visible if no link forms. Its delimiter
        // never opens or closes emphasis, and m_brackets records it so a "]" can find the
        // innermost one.
        m_nodes.push_back(Node{Kind::Text, QStringLiteral("["), {}, {}});
        m_lastIsDelimiter = true;
        m_delimiters.push_back(Delimiter{std::prev(m_nodes.end()), u'[', 1, 1, false, false, ++m_sequence});
        m_brackets.push_back(std::prev(m_delimiters.end()));
        ++m_pos;
    }

    // After "](": an optional destination and title, then ")". Gives the destination and moves past.
    std::optional<QString> inlineLinkTail(qsizetype& pos) const {
        auto skipSpaces = [&] {
            while (pos < m_in.size() &&
                   (m_in.at(pos) == u' ' || m_in.at(pos) == u'\t' || m_in.at(pos) == u'\n'))
                ++pos;
        };
        skipSpaces();
        QString destination;
        // Angle form: everything up to ">", with no "<" or line feed allowed; backslash-escaped
        // punctuation is taken as the character alone.
        if (pos < m_in.size() && m_in.at(pos) == u'<') {
            ++pos;
            while (pos < m_in.size() && m_in.at(pos) != u'>') {
                if (m_in.at(pos) == u'<' || m_in.at(pos) == u'\n')
                    return std::nullopt;
                if (m_in.at(pos) == u'\\' && pos + 1 < m_in.size() && isAsciiPunctuation(m_in.at(pos + 1)))
                    ++pos;
                destination += m_in.at(pos++);
            }
            if (pos >= m_in.size())
                return std::nullopt;
            ++pos;
        } else {
            // Bare form: it ends at a blank, at a control character, or at a ")" that closes no
            // "(" opened inside it. The parentheses must balance, so a destination ending as "a(b"
            // fails.
            int depth = 0;
            while (pos < m_in.size()) {
                const QChar c = m_in.at(pos);
                if (c.isSpace() || c.category() == QChar::Other_Control)
                    break;
                if (c == u'\\' && pos + 1 < m_in.size() && isAsciiPunctuation(m_in.at(pos + 1))) {
                    destination += m_in.at(pos + 1);
                    pos += 2;
                    continue;
                }
                if (c == u'(')
                    ++depth;
                if (c == u')') {
                    if (depth == 0)
                        break;
                    --depth;
                }
                destination += c;
                ++pos;
            }
            if (depth != 0)
                return std::nullopt;
        }
        // A title counts only when at least one blank separates it from the destination; it is
        // skipped and not kept.
        const qsizetype beforeTitle = pos;
        skipSpaces();
        if (pos < m_in.size() && pos > beforeTitle &&
            (m_in.at(pos) == u'"' || m_in.at(pos) == u'\'' || m_in.at(pos) == u'(')) {
            // A title opened by "(" ends at ")", and otherwise at the same quote; a backslash
            // skips the next character.
            const QChar close = m_in.at(pos) == u'(' ? QChar(u')') : m_in.at(pos);
            ++pos;
            while (pos < m_in.size() && m_in.at(pos) != close) {
                if (m_in.at(pos) == u'\\' && pos + 1 < m_in.size())
                    ++pos;
                ++pos;
            }
            if (pos >= m_in.size())
                return std::nullopt;
            ++pos;
            skipSpaces();
        }
        // Example: for "](ab "t")" the destination is "ab", and pos ends just past the final ")".
        if (pos >= m_in.size() || m_in.at(pos) != u')')
            return std::nullopt;
        ++pos;
        return destination;
    }

    void closeBracket() {
        // A "]" with no open "[" is text. Otherwise the innermost "[" becomes a link only if it is
        // active, a valid inline tail follows, and the failure budget still allows an attempt.
        if (m_brackets.empty()) {
            appendText(QStringLiteral("]"));
            ++m_pos;
            return;
        }
        const auto opener = m_brackets.back();
        // Brackets at or above index m_inactiveBelow may still become links; m_brackets is not
        // empty here, so size() - 1 does not wrap.
        const bool active = m_brackets.size() - 1 >= m_inactiveBelow;
        qsizetype pos = m_pos + 1;
        std::optional<QString> destination;
        if (active && pos < m_in.size() && m_in.at(pos) == u'(' &&
            m_failedTailWork <= m_in.size() * kTailWorkPerCharacter) {
            ++pos;
            const qsizetype tailStart = pos;
            destination = inlineLinkTail(pos);
            // A tail that fails may have read far ahead; many of them over the same stretch would
            // cost the square of the input, so their reading is budgeted: once spent, "](" is text.
            if (!destination)
                m_failedTailWork += pos - tailStart + 1;
        }
        if (!destination) {
            popBracket();
            appendText(QStringLiteral("]"));
            ++m_pos;
            return;
        }
        m_pos = pos;
        // Emphasis is resolved only among delimiters after the "[", with the bracket's sequence as
        // the bottom. As a result, nothing inside the link pairs with anything outside it.
        processEmphasis(std::next(opener));
        Node link{Kind::Link, {}, *destination, {}};
        // Every node after the "[" node, including wrappers just made by processEmphasis, moves
        // into the link. The "[" node itself is erased, and popBracket drops its delimiter.
        link.children.splice(link.children.end(), m_nodes, std::next(opener->node), m_nodes.end());
        m_nodes.erase(opener->node);
        m_nodes.push_back(std::move(link));
        m_lastIsDelimiter = false;
        popBracket();
        // No links inside links: every "[" still open becomes text.
        m_inactiveBelow = m_brackets.size();
    }

    // Removes the innermost bracket's delimiter but leaves its "[" node as text. m_inactiveBelow
    // is lowered along with the stack, so it never exceeds the stack's size.
    void popBracket() {
        m_delimiters.erase(m_brackets.back());
        m_brackets.pop_back();
        m_inactiveBelow = std::min(m_inactiveBelow, m_brackets.size());
    }

    bool autolink() {
        // <scheme:rest> with a scheme of 2-32 letters, digits, "+", "." or "-", and no blanks or "<".
        qsizetype pos = m_pos + 1;
        const qsizetype schemeStart = pos;
        while (pos < m_in.size() &&
               (m_in.at(pos).isLetterOrNumber() || m_in.at(pos) == u'+' || m_in.at(pos) == u'.' ||
                m_in.at(pos) == u'-') &&
               m_in.at(pos).unicode() < 0x80)
            ++pos;
        const qsizetype schemeLength = pos - schemeStart;
        // The first-letter test follows the length test, so schemeStart is known to be in range.
        if (schemeLength < 2 || schemeLength > 32 || !m_in.at(schemeStart).isLetter() || pos >= m_in.size() ||
            m_in.at(pos) != u':')
            return false;
        while (pos < m_in.size() && m_in.at(pos) != u'>') {
            const QChar c = m_in.at(pos);
            if (c.isSpace() || c == u'<' || c.category() == QChar::Other_Control)
                return false;
            ++pos;
        }
        if (pos >= m_in.size())
            return false;
        const QString destination = m_in.mid(m_pos + 1, pos - m_pos - 1);
        Node link{Kind::Link, {}, destination, {}};
        link.children.push_back(Node{Kind::Text, destination, {}, {}});
        m_nodes.push_back(std::move(link));
        m_lastIsDelimiter = false;
        m_pos = pos + 1;
        return true;
    }

    // One slot per kind of closer: three characters, times can-open or not, times the original
    // length mod 3, giving the 18 slots of openersBottom. Example: a "_" closer of length 4 that
    // cannot open uses slot 1*6 + 0 + 1 = 7.
    static int bottomSlot(const Delimiter& closer) {
        const int character = closer.character == u'*' ? 0 : closer.character == u'_' ? 1 : 2;
        return character * 6 + (closer.canOpen ? 3 : 0) + closer.original % 3;
    }

    // CommonMark's "process emphasis" over the delimiters from start to the end.
    void processEmphasis(Delimiters::iterator start) {
        // Delimiters whose sequence is at or below bottom come before start and are never
        // searched. At the top level, bottom is 0, which is below every sequence because sequences
        // start at 1.
        const quint64 bottom = start == m_delimiters.begin() ? 0 : std::prev(start)->sequence;
        std::array<quint64, 18> openersBottom;
        // Per slot, openersBottom records how far back a failed search already looked, so later
        // closers of the same slot skip that stretch.
        openersBottom.fill(bottom);
        auto current = start;
        while (current != m_delimiters.end()) {
            if (current->character == u'[' || !current->canClose) {
                ++current;
                continue;
            }
            const int slot = bottomSlot(*current);
            auto opener = m_delimiters.end();
            for (auto it = current; it != m_delimiters.begin();) {
                --it;
                if (it->sequence <= openersBottom[size_t(slot)])
                    break;
                if (it->character != current->character || !it->canOpen)
                    continue;
                // Tildes pair only with a run of equal length, and only length 2 ever gets this
                // far.
                if (current->character == u'~' && it->count != current->count)
                    continue;
                // When either side could both open and close, lengths that sum to a multiple of 3
                // do not pair, unless both lengths are multiples of 3. Example: originals 1 and 2
                // sum to 3 and are refused.
                const bool oddMatch = (it->canClose || current->canOpen) &&
                                      (it->original + current->original) % 3 == 0 &&
                                      !(it->original % 3 == 0 && current->original % 3 == 0);
                if (current->character != u'~' && oddMatch)
                    continue;
                opener = it;
                break;
            }
            if (opener == m_delimiters.end()) {
                // With no opener found, later closers of this slot need not search below here. A
                // closer that cannot open is dropped; one that can open stays as a possible
                // opener.
                openersBottom[size_t(slot)] =
                    current == m_delimiters.begin() ? bottom : std::prev(current)->sequence;
                if (!current->canOpen)
                    current = m_delimiters.erase(current);
                else
                    ++current;
                continue;
            }
            // Two characters are used when both sides have at least two left, giving strong
            // emphasis; otherwise one is used. Example: "***a***" first pairs two as strong, then,
            // with the closer retried, the last "*" as emphasis around it.
            const int used =
                current->character == u'~' ? 2 : (current->count >= 2 && opener->count >= 2 ? 2 : 1);
            const Kind kind = current->character == u'~' ? Kind::Strikethrough
                              : used == 2                ? Kind::Strong
                                                         : Kind::Emphasis;
            opener->count -= used;
            current->count -= used;
            // The used characters are chopped from both Text nodes, so the wrapper ends up between
            // what remains of the two runs.
            opener->node->text.chop(used);
            current->node->text.chop(used);
            Node wrapper{kind, {}, {}, {}};
            // The nodes strictly between the two delimiter nodes move into the wrapper, which is
            // placed just before the closer's node.
            wrapper.children.splice(wrapper.children.end(), m_nodes, std::next(opener->node), current->node);
            m_nodes.insert(current->node, std::move(wrapper));
            // Delimiters between the two are now inside the wrapper and can match nothing.
            m_delimiters.erase(std::next(opener), current);
            if (opener->count == 0) {
                m_nodes.erase(opener->node);
                m_delimiters.erase(opener);
            }
            // A used-up closer loses its node and its entry, and erase yields the next delimiter.
            // A closer with characters left is tried again against earlier openers.
            if (current->count == 0) {
                m_nodes.erase(current->node);
                current = m_delimiters.erase(current);
            }
        }
        // What is left above the bottom matched nothing: plain text from now on.
        for (auto it = m_delimiters.end(); it != m_delimiters.begin();) {
            --it;
            if (it->sequence <= bottom)
                break;
            // Brackets stay here because m_brackets points at them; only popBracket removes them.
            if (it->character != u'[')
                it = m_delimiters.erase(it);
        }
    }

    const QString& m_in;
    qsizetype m_pos = 0;
    Nodes m_nodes;
    Delimiters m_delimiters;
    std::vector<Delimiters::iterator> m_brackets; // the "[" still open, innermost last
    size_t m_inactiveBelow = 0;                   // brackets below this index may not become links
    // Each delimiter gets a distinct, increasing number, starting from 1.
    quint64 m_sequence = 0;
    // True while the last node is a delimiter run or "[", which appendText must not extend.
    bool m_lastIsDelimiter = false;
    // Code spans: whether a search for a closing run has reached the end, and the start of the last
    // run of each length seen.
    bool m_backticksScanned = false;
    QHash<qsizetype, qsizetype> m_lastRunOfLength;
    // Characters read by link tails that failed.
    qsizetype m_failedTailWork = 0;
    static constexpr qsizetype kTailWorkPerCharacter = 8;
};

// Flattens the tree into runs without recursion (nesting may be as deep as the input is long).
void flatten(const Nodes& nodes, InlineText& out) {
    // Each frame walks one child list and carries the style inherited from the nodes above it.
    struct Frame {
        const Nodes* nodes;
        Nodes::const_iterator next;
        InlineRun style;
    };
    std::vector<Frame> stack{{&nodes, nodes.begin(), InlineRun{}}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.nodes->end()) {
            stack.pop_back();
            continue;
        }
        const Node& node = *frame.next++;
        InlineRun style = frame.style;
        switch (node.kind) {
        case Kind::Text:
        case Kind::Code: {
            // A Text or Code node with no text adds no run.
            if (node.text.isEmpty())
                break;
            style.text = node.text;
            style.code = style.code || node.kind == Kind::Code;
            // Adjacent pieces of identical style, link included, merge into one run. probe copies
            // the last run with the new text, so the comparison tests only the style.
            if (!out.runs.isEmpty()) {
                InlineRun& last = out.runs.last();
                InlineRun probe = last;
                probe.text = style.text;
                if (probe == style) {
                    last.text += style.text;
                    break;
                }
            }
            out.runs.append(style);
            break;
        }
        // Each container kind pushes a frame whose style adds its flag, or, for a link, its
        // destination.
        case Kind::Emphasis:
            style.emphasis = true;
            stack.push_back(Frame{&node.children, node.children.begin(), style});
            break;
        case Kind::Strong:
            style.strong = true;
            stack.push_back(Frame{&node.children, node.children.begin(), style});
            break;
        case Kind::Strikethrough:
            style.strikethrough = true;
            stack.push_back(Frame{&node.children, node.children.begin(), style});
            break;
        case Kind::Link:
            style.link = node.destination;
            stack.push_back(Frame{&node.children, node.children.begin(), style});
            break;
        }
    }
}

// Frees a deep tree without deep recursion in the destructors.
void dismantle(Nodes& nodes) {
    // Each node's children are moved to the back of the flat list before the node is destroyed. So
    // every destructor sees an empty child list, and recursion stays one level deep.
    Nodes pending;
    pending.splice(pending.end(), nodes);
    while (!pending.empty()) {
        Node& first = pending.front();
        pending.splice(pending.end(), first.children);
        pending.pop_front();
    }
}

} // namespace

std::optional<InlineText> parse(const QString& markdown) {
    // Input longer than kMaxLength is refused with nullopt; any shorter input always parses.
    if (markdown.size() > kMaxLength)
        return std::nullopt;
    Parser parser(markdown);
    Nodes nodes = parser.run();
    InlineText text;
    flatten(nodes, text);
    // Runs while nodes is still in scope, so its destructor later finds an empty list.
    dismantle(nodes);
    return text;
}

} // namespace InlineMarkdown
