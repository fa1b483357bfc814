// MarkupPlace: where a point of an HTML text stands as a browser's tokenizer reads it (text,
// inside a tag, an attribute value of some quoting, a link, a script, a style sheet, a
// comment), and how a piece of plain text is written there so that a reader gets exactly that
// text back and nothing else: no markup drawn, no attribute ended early, no link changed.
//
// MarkupScanner walks the text forwards only: Advance(text, to) carries its state from where
// it stopped to `to`, so a text with many points is read once. Text inserted at the point the
// scanner stands on is read by the next Advance like the rest.
// Pure values; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class EMarkupPlace {
    text,            // between tags, and in <title>/<textarea> (entities are read there)
    tag,             // inside a tag but not in an attribute's value (a name, a blank)
    doubleQuoted,    // attribute value in "…"
    singleQuoted,    // attribute value in '…'
    unquoted,        // attribute value without quotes
    script,          // inside <script>: no entity is read there
    style,           // inside <style>
    comment,         // inside <!-- … -->
};

// What a point's attribute is, when it stands in one.
enum class EAttributeKind {
    plain,
    url,     // href, src, action and the other attributes holding a link
    script,  // on… event handlers
    style,   // style="…"
};

struct MarkupPoint {
    EMarkupPlace place = EMarkupPlace::text;
    EAttributeKind attribute = EAttributeKind::plain;
    // Inside an attribute value: true when nothing but blanks stands between the value's start
    // and the point (a link's value then decides its scheme).
    bool valueStart = false;
};

class MarkupScanner {
public:
    // Reads `text` from where the scanner stopped up to `to` (not past the text's end).
    void Advance(std::string_view text, size_t to);
    MarkupPoint Point() const;

private:
    enum class State {
        data, tagOpen, endTagOpen, tagName, beforeAttrName, attrName, afterAttrName, beforeAttrValue,
        attrDouble, attrSingle, attrUnquoted, afterAttrValue, selfClosing, markupDeclaration, comment,
        bogusComment, rawText
    };
    void EndTag();

    size_t mAt = 0;
    State mState = State::data;
    std::string mTagName;
    bool mEndTag = false;
    std::string mAttrName;
    bool mValueBlank = true;  // nothing but blanks read of the current value
    std::string mRawEnd;      // the element whose end closes a raw text ("script", "style", ...)
    bool mRawRCData = false;  // title, textarea: entities are read
};

// `value` (UTF-8 plain text) written as it must stand at `point` so that a reader takes it
// back as that text: entities in text and attribute values; in a link, a percent-encoded part
// (a whole link of its own only when its scheme is one a mail reader opens safely); escapes
// in scripts and style sheets. Letters, digits and blanks in text keep their bytes.
std::string FitTextToMarkup(const MarkupPoint& point, std::string_view value);
