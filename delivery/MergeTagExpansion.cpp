/*
 * Fills merge tags and script blocks in a CText in place and can add the tracking image.
 * ExpandTagsAt is the single scanning loop: it finds each open marker, takes the bytes up to the
 * next close marker as the name, asks the resolver, and resumes after whatever it inserted.
 * ExpandTags and TagNamesIn are built on it. Script blocks pass through the caller's substitution
 * hook, RunScriptForValue and then UnquoteScriptResult.
 */
#include "MergeTagExpansion.h"

#include "AppleScriptRunner.h"
#include "MergeFieldRegistry.h"
#include "TextEncodings.h"

#include <string>

void ExpandTags(CText& ioText, const char* inOpen, const char* inClose, const MergeTagResolver& inResolve)
{
    ExpandTagsAt(ioText, inOpen, inClose,
                 [&inResolve](const QByteArray& inName, SInt32, CText& out) { return inResolve(inName, out); });
}

void ExpandTagsAt(CText& ioText, const char* inOpen, const char* inClose, const PlacedMergeTagResolver& inResolve)
{
    const SInt32 openLength = SInt32(strlen(inOpen));
    const SInt32 closeLength = SInt32(strlen(inClose));
    SInt32 open = ioText.FindFrom(0, inOpen);
    CText value;
    while (open >= 0) {
        // The close marker is searched for only after the open one. When no close is left, the
        // rest of the text stays as written, including any later open markers.
        const SInt32 close = ioText.FindFrom(open + openLength, inClose);
        if (close < 0)
            return;
        // Example: "Hi {First}!" with "{" and "}" gives open 3 and close 9, so the name is the 5
        // bytes from index 4, "First".
        const QByteArray name(ioText.buffer + open + openLength, close - open - openLength);
        value.Assign("");
        const bool known = inResolve(name, open, value);
        // An unknown name with no value leaves the tag as typed, and the search resumes at its
        // close marker. So "{a{b}" is asked about as "a{b", and the inner "{b}" is never asked
        // about.
        if (!known && value.length == 0) {
            open = ioText.FindFrom(close, inOpen);
            continue;
        }
        // Where the tag stands, not its first copy elsewhere (an earlier value may hold one).
        const std::string replacement(value.buffer ? value.buffer : "", size_t(value.length));
        // The range end is the close marker's last byte. In the example, 3..9 becomes "Ann",
        // giving "Hi Ann!".
        ioText.ReplaceRange(open, close + closeLength - 1, replacement.c_str());
        // Scanning resumes just past the inserted value (3 + 3 = 6 above), so braces inside a
        // value are never taken for a tag.
        open = ioText.FindFrom(open + value.length, inOpen);
    }
}

QList<QByteArray> TagNamesIn(const CText& inText, const char* inOpen, const char* inClose)
{
    QList<QByteArray> names;
    CText copy;
    copy.AssignText(inText);
    ExpandTags(copy, inOpen, inClose, [&names](const QByteArray& inName, CText&) {
        if (!names.contains(inName))
            names.append(inName);
        // Nothing is replaced, so the copy only serves as something ExpandTags is allowed to
        // change.
        return false; // nothing replaced: the walk goes on as over the real text
    });
    return names;
}

namespace {
void StripOuterQuotes(CText& ioText)
{
    // The quotes are removed only when both ends hold one; a one-byte text is kept. The last byte
    // is deleted first so that the index of the first byte is not shifted.
    if (ioText.length >= 2 && ioText.buffer[0] == '"' && ioText.buffer[ioText.length - 1] == '"') {
        ioText.DeleteRange(ioText.length - 1, ioText.length - 1);
        ioText.DeleteRange(0, 0);
    }
}
} // namespace

void UnquoteScriptResult(CText& ioResult)
{
    StripOuterQuotes(ioResult);
    // Only these two escapes are undone; any other backslash stays.
    ioResult.ReplaceAll("\\\"", "\"");
    ioResult.ReplaceAll("\\\r", "\r");
}

void RunScriptForValue(const CText& inScript, CText& out)
{
    out.Assign("");
    // When the script fails, its error text becomes the value, so the reader sees the error where
    // the block stood.
    if (RunAppleScript(inScript, out) != noErr)
        out.AssignText(GetScriptErrorText());
    UnquoteScriptResult(out);
}

void SubstituteScriptVariables(CText& ioScript, const std::function<void(const char* name, CText& out)>& inQuotedValue)
{
    for (const MergeFieldDefinition& field : kMergeFieldDefinitions) {
        const std::string variable = std::string("__") + field.name;
        // Matching is case-sensitive, and a field the script never names is not asked for.
        if (ioScript.FindCaseSensitive(variable.c_str()) < 0)
            continue;
        CText value;
        inQuotedValue(field.name, value);
        // The quotes are removed so that only the inner ones get escaped. Example: the value "say
        // "hi"" becomes the literal "say \"hi\"".
        StripOuterQuotes(value);
        std::string inner(value.buffer ? value.buffer : "", size_t(value.length));
        std::string literal = "\"";
        for (const char c : inner) {
            if (c == '"')
                literal += '\\';
            literal += c;
        }
        literal += '"';
        ioScript.ReplaceAll(variable.c_str(), literal.c_str());
    }
}

void ExpandAppleScriptBlocks(CText& ioText, const std::function<void(CText& script)>& inSubstitute,
                             const std::function<void(CText& answer)>& inPut)
{
    static constexpr const char* kStart = "<APPLESCRIPT>";
    static constexpr const char* kEnd = "</APPLESCRIPT>";
    SInt32 from = 0;
    for (;;) {
        const SInt32 start = ioText.FindFrom(from, kStart);
        // A block missing either marker stops the whole walk, leaving it and everything after it
        // as written.
        const SInt32 end = start < 0 ? -1 : ioText.FindFrom(start + SInt32(strlen(kStart)), kEnd);
        if (end < 0)
            return;
        CText script;
        ioText.ExtractRange(start + SInt32(strlen(kStart)), end - 1, script);
        inSubstitute(script);
        CText result;
        RunScriptForValue(script, result);
        // inPut may rewrite the answer before its length sets where the next search starts.
        if (inPut)
            inPut(result);
        const std::string replacement(result.buffer ? result.buffer : "", size_t(result.length));
        ioText.ReplaceRange(start, end + SInt32(strlen(kEnd)) - 1, replacement.c_str());
        from = start + result.length; // an answer holding a block is not run again
    }
}

namespace {
void AppendQueryValue(CText& ioTag, const QString& inValue)
{
    CText value;
    value.AssignCFString(inValue);
    EscapeFormChars(value);
    ioTag.AppendText(value);
}
} // namespace

void InsertTrackingImage(CText& ioText, const TrackingImage& inImage)
{
    if (inImage.host.isEmpty())
        return;
    const SInt32 bodyEnd = ioText.Find("</body>");
    if (bodyEnd < 0)
        return;
    CText tag("<img src=\"http://");
    tag.AppendCFString(inImage.host);
    tag.Append("/Brevanto.bvto?MessageMonitor=");
    AppendQueryValue(tag, inImage.to);
    tag.Append("&subject=");
    AppendQueryValue(tag, inImage.subject);
    tag.Append("&mailerID=");
    AppendQueryValue(tag, inImage.mailerID);
    tag.Append("\">\r\n");
    // The image goes in front of the first body end, so it stays inside the body.
    ioText.Insert(bodyEnd, std::string(tag.buffer, size_t(tag.length)).c_str());
}
