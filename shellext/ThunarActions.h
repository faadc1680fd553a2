#pragma once
// Our custom action in Thunar's uca.xml, a file the user edits too (through
// Thunar's own dialog or by hand). We change only the bytes of our action:
// everything else, comments and odd spacing included, stays as it was. A
// file that is not the well-formed XML we can read is left untouched and
// reported, never rewritten.

#include <string>
#include <string_view>

namespace farrowdeck::shellext {

struct UcaEdit {
    bool ok = false;
    std::string text;    // the new content when ok
    std::string error;   // why the file was left alone when not
    int removed = 0;     // how many of our actions were taken out
};

// `text` without any action whose unique-id is ours.
UcaEdit withoutOurAction(std::string_view text);
// `text` with exactly one action of ours, `actionXml`, as the root's last
// child.
UcaEdit withOurAction(std::string_view text, std::string_view actionXml);
// A file of ours alone, for a user who has none and no default to start from.
std::string newUcaFile(std::string_view actionXml);

}  // namespace farrowdeck::shellext
