/*
 * Edits the text of Thunar's action file in memory by byte offsets, without building a tree, so
 * that kept parts are copied from the original bytes. Both editing functions go through edit(),
 * which first has a Scanner walk the text and fill a UcaLayout with the place of the root's close
 * tag and the range of each action of ours. When the scan fails, the result carries an error and
 * no text. Otherwise wholeLines() adjusts each range before it is cut, and a new action goes in
 * ahead of the close tag. Reading and storing the file is left to the caller.
 */
#include "shellext/ThunarActions.h"

#include "shellext/ContextMenuEntries.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace farrowdeck::shellext {
namespace {

// Where the root's children of interest lie in the file, found by a small
// scanner that understands what XML 1.0 allows in such a file: the
// declaration, a document type with an internal subset, comments,
// processing instructions, CDATA, attributes in either quote.
struct UcaLayout {
    // Offset of the "<" in the root's close tag, meaningful only after scan() has returned true.
    std::size_t rootCloseStart = 0;                         // "</actions>"
    // In file order and without overlap, since only direct children of the root are recorded.
    std::vector<std::pair<std::size_t, std::size_t>> ours;  // [start, end) of our <action>s
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Only finds where a name stops; it does not apply XML's rules for names, so "1a" would pass.
bool isNameChar(char c)
{
    return !isSpace(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\'';
}

// Text made up of spaces alone gives an empty string, which scan() uses to tell padding from stray
// text.
std::string trimmed(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

// One object serves one scan, as m_at is never set back to the start. It holds a view, so the text
// must outlive it.
class Scanner {
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    bool scan(UcaLayout& layout, std::string& error);

private:
    // Returns false so that callers can return its result directly. The byte given is where
    // scanning stopped, which may lie past the start of the faulty piece.
    bool fail(std::string& error, const std::string& why) const
    {
        error = why + " (near byte " + std::to_string(m_at) + ")";
        return false;
    }
    // Near the end substr() gives a shorter piece, which compares unequal instead of reading too
    // far.
    bool startsWith(std::string_view what) const { return m_text.substr(m_at, what.size()) == what; }
    // Moves past the next `end`; false when there is none.
    bool skipPast(std::string_view end)
    {
        const std::size_t found = m_text.find(end, m_at);
        if (found == std::string_view::npos)
            return false;
        m_at = found + end.size();
        return true;
    }
    bool skipDoctype();
    // Reads a start or end tag at m_at ("<"); fills its name and kind.
    bool readTag(std::string& name, bool& closing, bool& empty, std::string& error);

    std::string_view m_text;
    std::size_t m_at = 0;
};

// A ">" ends the document type only outside brackets. In "<!DOCTYPE actions [<!ELEMENT a ANY>]>"
// the first ">" is met at depth 1 and passed over, and the last one at depth 0 ends it.
bool Scanner::skipDoctype()
{
    // Quoted literals and comments may hold "[", "]" or ">" of their own.
    int depth = 0;
    while (m_at < m_text.size()) {
        const char c = m_text[m_at];
        if (c == '"' || c == '\'') {
            const std::size_t close = m_text.find(c, m_at + 1);
            if (close == std::string_view::npos)
                return false;
            m_at = close + 1;
        } else if (startsWith("<!--")) {
            if (!skipPast("-->"))
                return false;
        } else if (c == '[') {
            ++depth;
            ++m_at;
        } else if (c == ']') {
            --depth;
            ++m_at;
        } else if (c == '>' && depth == 0) {
            ++m_at;
            return true;
        } else {
            ++m_at;
        }
    }
    return false;
}

// On success m_at stands just past the ">". At most one of closing and empty is true; when both
// are false it was a start tag whose end tag is still to come.
bool Scanner::readTag(std::string& name, bool& closing, bool& empty, std::string& error)
{
    ++m_at;  // "<"
    closing = m_at < m_text.size() && m_text[m_at] == '/';
    if (closing)
        ++m_at;
    const std::size_t nameStart = m_at;
    while (m_at < m_text.size() && isNameChar(m_text[m_at]))
        ++m_at;
    name = std::string(m_text.substr(nameStart, m_at - nameStart));
    if (name.empty())
        return fail(error, "a tag without a name");
    empty = false;
    while (m_at < m_text.size()) {
        const char c = m_text[m_at];
        // A quoted value is jumped over whole, because it may hold ">" or "/>" that must not end
        // the tag.
        if (c == '"' || c == '\'') {
            if (closing)
                return fail(error, "an end tag with attributes");
            const std::size_t close = m_text.find(c, m_at + 1);
            if (close == std::string_view::npos)
                return fail(error, "an attribute value that never ends");
            m_at = close + 1;
        } else if (c == '<') {
            return fail(error, "a tag that never ends");
        } else if (c == '/' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '>' && !closing) {
            empty = true;
            m_at += 2;
            return true;
        } else if (c == '>') {
            ++m_at;
            return true;
        } else {
            ++m_at;
        }
    }
    return fail(error, "a tag that never ends");
}

// The stack of open names gives both the nesting and the depth: size 1 is directly inside the
// root, size 2 inside one of its children.
bool Scanner::scan(UcaLayout& layout, std::string& error)
{
    std::vector<std::string> open;
    bool rootSeen = false;
    bool rootClosed = false;
    std::size_t actionStart = 0;
    bool inUniqueId = false;
    std::string uniqueId;
    std::string actionId;
    if (startsWith("\xEF\xBB\xBF"))
        m_at = 3;  // a byte order mark, which an editor may have added
    while (m_at < m_text.size()) {
        const std::size_t start = m_at;
        if (startsWith("<!--")) {
            if (!skipPast("-->"))
                return fail(error, "a comment that never ends");
        } else if (startsWith("<?")) {
            if (!skipPast("?>"))
                return fail(error, "a processing instruction that never ends");
        } else if (startsWith("<![CDATA[")) {
            if (open.empty())
                return fail(error, "CDATA outside the root element");
            const std::size_t bodyStart = m_at + 9;
            if (!skipPast("]]>"))
                return fail(error, "CDATA that never ends");
            // Takes the body without its markers. For "<![CDATA[ab]]>" at byte 0, bodyStart is 9
            // and m_at is 14, so the length is 14 - 3 - 9 = 2.
            if (inUniqueId)
                uniqueId += m_text.substr(bodyStart, m_at - 3 - bodyStart);
        } else if (startsWith("<!DOCTYPE")) {
            if (rootSeen)
                return fail(error, "a document type after the root element");
            if (!skipDoctype())
                return fail(error, "a document type that never ends");
        } else if (startsWith("<!")) {
            return fail(error, "markup we cannot read");
        } else if (m_text[m_at] == '<') {
            std::string name;
            bool closing = false;
            bool empty = false;
            if (!readTag(name, closing, empty, error))
                return false;
            if (closing) {
                if (open.empty() || open.back() != name)
                    return fail(error, "the end tag </" + name + "> does not match");
                open.pop_back();
                // The element is already popped, so size 2 means that the root and one child of it
                // are still open. A unique-id nested deeper is not taken.
                if (open.size() == 2 && name == "unique-id" && inUniqueId) {
                    inUniqueId = false;
                    actionId = trimmed(uniqueId);
                }
                // m_at is already past the end tag, which makes it the exclusive end of the range.
                if (open.size() == 1 && name == "action" && actionId == ThunarUniqueId)
                    layout.ours.emplace_back(actionStart, m_at);
                if (open.empty()) {
                    layout.rootCloseStart = start;
                    rootClosed = true;
                }
                continue;
            }
            if (open.empty()) {
                if (rootSeen)
                    return fail(error, "a second root element");
                if (name != "actions")
                    return fail(error, "the root element is <" + name + ">, not <actions>");
                if (empty)
                    return fail(error, "an empty root element");
                rootSeen = true;
            }
            if (open.size() == 1 && name == "action") {
                actionStart = start;
                // Without this, an action that has no unique-id would inherit the one before it
                // and could be taken for ours.
                actionId.clear();
            }
            // An empty tag is left out because no end tag would follow to switch inUniqueId off
            // again.
            if (open.size() == 2 && name == "unique-id" && !empty) {
                inUniqueId = true;
                uniqueId.clear();
            }
            if (!empty)
                open.push_back(name);
        } else {
            const std::size_t next = m_text.find('<', m_at);
            m_at = next == std::string_view::npos ? m_text.size() : next;
            const std::string_view text = m_text.substr(start, m_at - start);
            if (open.empty() && !trimmed(text).empty())
                return fail(error, "text outside the root element");
            // Appends, because a comment or CDATA can split the value: "ab<!-- x -->cd" is
            // collected as "abcd".
            if (inUniqueId)
                uniqueId += text;
        }
    }
    if (!rootSeen)
        return fail(error, "no <actions> element");
    // Names the innermost element still open, which is where the missing end tag belongs.
    if (!rootClosed || !open.empty())
        return fail(error, "the file ends inside <" + (open.empty() ? std::string("actions") : open.back()) + ">");
    return true;
}

// Widens [start, end) to whole lines when nothing but spaces shares them,
// so taking it out leaves no blank line behind.
std::pair<std::size_t, std::size_t> wholeLines(std::string_view text, std::size_t start, std::size_t end)
{
    std::size_t lineStart = start;
    while (lineStart > 0 && (text[lineStart - 1] == ' ' || text[lineStart - 1] == '\t'))
        --lineStart;
    std::size_t lineEnd = end;
    while (lineEnd < text.size() && (text[lineEnd] == ' ' || text[lineEnd] == '\t' || text[lineEnd] == '\r'))
        ++lineEnd;
    // The edges of the text count as line edges, so an action on the first or last line can be
    // alone too.
    const bool aloneBefore = lineStart == 0 || text[lineStart - 1] == '\n';
    const bool aloneAfter = lineEnd == text.size() || text[lineEnd] == '\n';
    // For "\n  <action>...</action>\n" the range starts at the two spaces and takes in the final
    // line break, but not the first.
    if (aloneBefore && aloneAfter)
        return {lineStart, lineEnd < text.size() ? lineEnd + 1 : lineEnd};
    // Alone at the start of a line that goes on after it: the line break
    // before it was put there with it (see edit()).
    if (aloneBefore && lineStart > 0)
        return {lineStart - 1, end};
    return {start, end};
}

// ok stays false until the last step, so an early return is a refusal with its reason in error.
UcaEdit edit(std::string_view text, std::string_view actionXml, bool add)
{
    UcaEdit result;
    UcaLayout layout;
    if (!Scanner(text).scan(layout, result.error))
        return result;
    std::string out;
    // End of the part of text already dealt with: everything before it has been copied to out or
    // left out on purpose.
    std::size_t copied = 0;
    for (const auto& [start, end] : layout.ours) {
        const auto [from, to] = wholeLines(text, start, end);
        out += text.substr(copied, from - copied);
        copied = to;
        ++result.removed;
    }
    if (add) {
        // As the root's last child: on a line of its own before the close
        // tag when that starts a line, else after a line break of its own,
        // which taking it out removes again.
        std::size_t insertAt = layout.rootCloseStart;
        // Steps back over the close tag's indentation, so the action goes in before it and the tag
        // keeps it. Stopping at copied keeps bytes already dealt with from being used again.
        while (insertAt > copied && (text[insertAt - 1] == ' ' || text[insertAt - 1] == '\t'))
            --insertAt;
        out += text.substr(copied, insertAt - copied);
        copied = insertAt;
        if (!out.empty() && out.back() == '\n') {
            out += actionXml;
        } else {
            out += '\n';
            // The action's own final line break is dropped here, so "<actions></actions>" gains
            // just one break, before the action, and the close tag follows directly.
            out += actionXml.substr(0, actionXml.size() - (actionXml.ends_with('\n') ? 1 : 0));
        }
    }
    out += text.substr(copied);
    result.text = std::move(out);
    result.ok = true;
    return result;
}

}  // namespace

UcaEdit withoutOurAction(std::string_view text)
{
    return edit(text, {}, false);
}

// An action of ours already there is not edited in place: it is cut and the new one goes last, so
// its position among the user's actions can change.
UcaEdit withOurAction(std::string_view text, std::string_view actionXml)
{
    return edit(text, actionXml, true);
}

// actionXml should end with a line break, or the close tag will share its last line.
std::string newUcaFile(std::string_view actionXml)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n" + std::string(actionXml) + "</actions>\n";
}

}  // namespace farrowdeck::shellext
