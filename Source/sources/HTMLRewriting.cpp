/*
 * Rewrites an HTML page held as raw bytes. RelinkDocument gathers the page's relative references
 * into a LinkTable, keyed without ASCII case. It takes them from URL tokens and from the values of
 * the link attributes in kLinkDelimiters, resolves each with ResolveRelativeURL against the page's
 * address, and swaps every enclosed occurrence in one pass. InsertBaseElement instead puts a base
 * element at the top of the head. RewriteImagesAsCid points img sources that name local image
 * files at cid: URLs and hands back the files it pointed at. The long loops yield to other threads
 * when run on the GUI thread.
 */
#include "HTMLRewriting.h"

#include "CURL.h"
#include "LMainContext.h"
#include "LThread.h"
#include "PathHelpers.h"
#include "TextEncodings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

namespace {

// How often the long loops call YieldNow: after each 50th new link recorded, and after each 64 KB
// of page scanned while replacing.
constexpr int kTokensPerYield = 50;
constexpr size_t kBytesPerYield = 64 * 1024;

// Opening and closing markers of the attribute values RecordDelimitedValues collects; every marker
// is matched ignoring ASCII case, and SRC= without a quote ends at the next blank.
constexpr CDelimiterPair kLinkDelimiters[] = {
    {"HREF=\"", "\""},         {"SRC=\"", "\""},         {"HREF='", "'"},
    {"SRC='", "'"},            {"SRC=", " "},            {"background=\"", "\""},
    {"background='", "'"},     {"option value=\"", "\""}, {"option value='", "'"},
};

// Gives other threads a turn only on the GUI thread and only when a current LThread exists;
// anywhere else it does nothing.
void YieldNow()
{
    if (LMainContext::OnGuiThread() && LThread::GetCurrentThread() != nullptr)
        LThread::YieldToAnyThread();
}

// A CText with no buffer reads as an empty view, so callers never get a null pointer paired with a
// length.
std::string_view View(const CText& inText)
{
    return inText.buffer ? std::string_view(inText.buffer, size_t(inText.length)) : std::string_view();
}

// Replaces the whole contents; each caller builds the new bytes from a view into this same text
// before calling, as that view points into the bytes being replaced.
void SetBytes(CText& ioText, std::string_view inBytes)
{
    ioText.Assign("");
    ioText.AppendBytes(inBytes.data(), long(inBytes.size()));
}

// Only A–Z change, so bytes above ASCII pass through and lowering never changes a length or an
// offset.
char LowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view inText)
{
    std::string lowered(inText);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), LowerASCII);
    return lowered;
}

bool StartsWithNoCase(std::string_view inText, std::string_view inPrefix)
{
    // Example: ("MAILTO:ann", "mailto:") is true; a text shorter than the prefix is false without
    // lowering anything.
    return inText.size() >= inPrefix.size() && Lowered(inText.substr(0, inPrefix.size())) == Lowered(inPrefix);
}

// The first occurrence of `inNeedle` (ASCII case ignored) at or after `inFrom`; npos when none.
size_t FindNoCase(std::string_view inText, std::string_view inNeedle, size_t inFrom)
{
    if (inNeedle.empty() || inText.size() < inNeedle.size())
        return std::string_view::npos;
    const char first = LowerASCII(inNeedle.front());
    // The first byte is checked before the rest; a needle that no longer fits in what remains ends
    // the loop, so an inFrom past the end gives npos.
    for (size_t at = inFrom; at + inNeedle.size() <= inText.size(); ++at) {
        if (LowerASCII(inText[at]) != first)
            continue;
        size_t matched = 1;
        while (matched < inNeedle.size() && LowerASCII(inText[at + matched]) == LowerASCII(inNeedle[matched]))
            ++matched;
        if (matched == inNeedle.size())
            return at;
    }
    return std::string_view::npos;
}

// The scheme with its colon; any other scheme gives an empty prefix, and ResolveRelativeURL then
// builds addresses such as "//host/page".
std::string SchemePrefix(SInt32 inScheme)
{
    switch (inScheme) {
    case CURL::kHTTPScheme: return "http:";
    case CURL::kFTPScheme: return "ftp:";
    case CURL::kHTTPSScheme: return "https:";
    default: return {};
    }
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The relinking table: references met in the page, each with its absolute form. Lookups ignore
// ASCII case; the first spelling recorded wins, as a sequential replacement would have it.
class LinkTable {
public:
    void Record(const std::string& inToken, const std::string& inBase, SInt32 inScheme)
    {
        // Fragment-only references, mailto: and references already carrying a scheme are left as
        // written.
        if (inToken.empty() || inToken.front() == '#' || StartsWithNoCase(inToken, "mailto:") ||
            BeginsWithScheme(inToken))
            return;
        std::string key = Lowered(inToken);
        if (mLinks.count(key) != 0)
            return;
        mLinks.emplace(std::move(key), ResolveRelativeURL(inBase, inScheme, inToken));
        // The recorded length range lets Find turn away most candidates without lowering or
        // hashing them.
        mShortest = std::min(mShortest, inToken.size());
        mLongest = std::max(mLongest, inToken.size());
        if (mLinks.size() % kTokensPerYield == 0)
            YieldNow();
    }

    // The absolute form of a reference, or null when it was not recorded.
    const std::string* Find(std::string_view inReference) const
    {
        // Nothing outside the recorded lengths can match, which saves a lowered copy for most
        // quotes in the page.
        if (inReference.size() < mShortest || inReference.size() > mLongest)
            return nullptr;
        const auto found = mLinks.find(Lowered(inReference));
        return found == mLinks.end() ? nullptr : &found->second;
    }

    size_t Longest() const { return mLongest; }
    bool IsEmpty() const { return mLinks.empty(); }

private:
    std::unordered_map<std::string, std::string> mLinks;
    size_t mShortest = SIZE_MAX;
    size_t mLongest = 0;
};

// Every value between an opening and a closing marker of the link attributes.
void RecordDelimitedValues(std::string_view inText, const std::string& inBase, SInt32 inScheme, LinkTable& ioTable)
{
    std::vector<CDelimiterPair> delimiters;
    BuildLinkDelimiterList(delimiters);
    // Each pair scans the whole page on its own, so one value can be met by several pairs; the
    // table keeps the first and drops the rest.
    for (const CDelimiterPair& pair : delimiters) {
        const std::string_view opening(pair.opening);
        const std::string_view closing(pair.closing);
        size_t at = FindNoCase(inText, opening, 0);
        while (at != std::string_view::npos) {
            const size_t first = at + opening.size();
            const size_t end = FindNoCase(inText, closing, first);
            // A value whose closer never comes ends the scan for this pair only; later openers of
            // the same pair are not looked at.
            if (end == std::string_view::npos)
                break;
            ioTable.Record(std::string(inText.substr(first, end - first)), inBase, inScheme);
            // The scan resumes after the closer, so a closer can never also serve as the next
            // opener.
            at = FindNoCase(inText, opening, end + closing.size());
        }
    }
}

// One pass over the page: every recorded reference standing alone between double quotes,
// apostrophes or parentheses becomes its absolute form, enclosed the same way.
std::string ReplaceEnclosedReferences(std::string_view inText, const LinkTable& inTable)
{
    std::string out;
    // A quarter more room, as absolute forms are longer than the references they replace.
    out.reserve(inText.size() + inText.size() / 4);
    size_t nextYield = kBytesPerYield;
    for (size_t at = 0; at < inText.size();) {
        if (at >= nextYield) {
            YieldNow();
            nextYield += kBytesPerYield;
        }
        const char c = inText[at];
        if (c != '"' && c != '\'' && c != '(') {
            out += c;
            ++at;
            continue;
        }
        const char closing = c == '(' ? ')' : c;
        // The closer must come within Longest()+1 bytes of the opener, so the enclosed text is
        // never longer than the longest reference recorded. Example: Longest 10 and an opener at
        // 100 give limit 112; a closer at 111 encloses 10 bytes.
        const size_t limit = std::min(inText.size(), at + 2 + inTable.Longest());
        size_t end = at + 1;
        while (end < limit && inText[end] != closing)
            ++end;
        const std::string* absolute =
            end < limit ? inTable.Find(inText.substr(at + 1, end - at - 1)) : nullptr;
        // Only the opener is copied and the scan goes on from the next byte, so a quote inside an
        // unmatched run can still open a match.
        if (!absolute) {
            out += c;
            ++at;
            continue;
        }
        out += c;
        out += *absolute;
        out += closing;
        // The reference and its closer are consumed; the closer is never read again as an opener.
        at = end + 1;
    }
    return out;
}

// Printable ASCII except < and >, the brackets that surround a Content-ID.
bool IsContentIDNameByte(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '<' && c != '>'; }

// RFC 2392: the content ID as a URL, every byte but the unreserved ones percent-encoded.
std::string PercentEncodedName(const std::string& inName)
{
    // Each other byte is split into its high and low four bits for two hex digits. Example: "my
    // pic.png" becomes "my%20pic.png".
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : inName) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += char(c);
            continue;
        }
        encoded += '%';
        encoded += kHex[c >> 4];
        encoded += kHex[c & 0xF];
    }
    return encoded;
}

struct AttributeValue {
    size_t first = 0; // first byte of the value (after an opening quote)
    size_t end = 0;   // one past its last byte (before a closing quote)
    bool found = false;
};

// The src value of the tag whose name ends at `inFrom`; `outTagEnd` is the index of its ">"
// (npos when the tag never closes).
AttributeValue FindSourceAttribute(std::string_view inText, size_t inFrom, size_t& outTagEnd)
{
    AttributeValue source;
    size_t at = inFrom;
    outTagEnd = std::string_view::npos;
    // Walks the attributes as a name, an optional '=' and a value; an attribute without '=' is
    // passed over by its name alone. Only the first src counts. An opening quote that never closes
    // ends the walk, with outTagEnd left npos and whatever src was found before it.
    while (at < inText.size()) {
        while (at < inText.size() && (IsSpace(inText[at]) || inText[at] == '/'))
            ++at;
        if (at >= inText.size())
            return source;
        if (inText[at] == '>') {
            outTagEnd = at;
            return source;
        }
        const size_t nameStart = at;
        while (at < inText.size() && !IsSpace(inText[at]) && inText[at] != '=' && inText[at] != '>' &&
               inText[at] != '/')
            ++at;
        const std::string name = Lowered(inText.substr(nameStart, at - nameStart));
        while (at < inText.size() && IsSpace(inText[at]))
            ++at;
        if (at >= inText.size() || inText[at] != '=')
            continue;
        ++at;
        while (at < inText.size() && IsSpace(inText[at]))
            ++at;
        AttributeValue value;
        // A quoted value runs to its matching quote, so a '>' inside it does not end the tag; an
        // unquoted value ends at a blank or '>'.
        if (at < inText.size() && (inText[at] == '"' || inText[at] == '\'')) {
            const char quote = inText[at];
            value.first = at + 1;
            value.end = inText.find(quote, value.first);
            if (value.end == std::string_view::npos)
                return source;
            at = value.end + 1;
        } else {
            value.first = at;
            while (at < inText.size() && !IsSpace(inText[at]) && inText[at] != '>')
                ++at;
            value.end = at;
        }
        value.found = true;
        if (name == "src" && !source.found)
            source = value;
    }
    return source;
}

// The file an image source names, when it may travel as a content-ID part: a relative
// reference to an existing regular file typed image/*. Empty otherwise.
QString LocalImageFile(std::string_view inSource, const QString& inPageFolder)
{
    // The source is percent-decoded before any test, so "%2F" counts as a slash and "%00" is
    // caught by the NUL test.
    CText decoded;
    decoded.AppendBytes(inSource.data(), long(inSource.size()));
    PercentDecode(decoded);
    const std::string path(View(decoded));
    // Refuses absolute paths and anything with a scheme, such as http:, data: or cid:.
    if (path.empty() || path.front() == '/' || BeginsWithScheme(path) || path.find('\0') != std::string::npos)
        return {};
    const QFileInfo info(QDir(inPageFolder).filePath(QString::fromUtf8(path.data(), qsizetype(path.size()))));
    if (!info.isFile())
        return {};
    const std::string name = info.fileName().toStdString();
    CString256 mime;
    if (!GetMIMETypeForName(name.c_str(), mime) || !StartsWithNoCase(mime.text, "image/"))
        return {};
    // Every byte of the file name, taken as UTF-8, must be printable ASCII other than < and >, so
    // a name with letters outside ASCII is left as a plain reference.
    if (!std::all_of(name.begin(), name.end(), [](char c) { return IsContentIDNameByte(static_cast<unsigned char>(c)); }))
        return {};
    // A page from someone else must not reach past its own folder: "../" and symbolic links
    // are taken where they lead, and what lands outside is no image of the page.
    const QString folder = QFileInfo(inPageFolder).canonicalFilePath();
    const QString file = info.canonicalFilePath();
    // The root folder "/" already ends in a slash; any other folder gets one added, so
    // "/pics2/a.png" is not taken as lying inside "/pics".
    if (folder.isEmpty() || !file.startsWith(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/')))
        return {};
    return file;
}

} // namespace

void BuildLinkDelimiterList(std::vector<CDelimiterPair>& outList)
{
    // Each call replaces outList with a fresh copy of the fixed table.
    outList.assign(std::begin(kLinkDelimiters), std::end(kLinkDelimiters));
}

bool BeginsWithScheme(std::string_view inReference)
{
    // A letter, then letters, digits, '+', '-' or '.', up to a colon. Example: "mailto:x" and
    // "c:x" give true; "a/b:c" and "http" (no colon) give false.
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (inReference.empty() || !isLetter(inReference.front()))
        return false;
    for (size_t at = 1; at < inReference.size(); ++at) {
        const char c = inReference[at];
        if (c == ':')
            return true;
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

std::string ResolveRelativeURL(const std::string& inBase, SInt32 inScheme, const std::string& inToken)
{
    const std::string prefix = SchemePrefix(inScheme);
    std::string reference = inToken;
    // A leading "./" is dropped and a leading "//" takes the base's scheme; whatever then holds
    // "://" or a scheme is returned as it stands.
    if (StartsWithNoCase(inToken, "./"))
        reference = inToken.substr(2);
    else if (inToken.rfind("//", 0) == 0)
        reference = prefix + inToken;
    if (reference.find("://") != std::string::npos || BeginsWithScheme(reference))
        return reference;

    const CURL base(inBase.c_str());
    const std::string root = prefix + "//" + base.host.text;
    // A reference starting with '/' hangs from the host alone.
    if (!reference.empty() && reference.front() == '/')
        return root + reference;
    // Example with base path segments a, b and c: "../../x.gif" counts 2 climbs, keeps the first
    // segment and gives prefix//host/a/x.gif; with as many climbs as segments or more, only the
    // host is left.
    if (reference.rfind("../", 0) == 0) {
        size_t climbs = 0;
        while (reference.compare(3 * climbs, 3, "../") == 0)
            ++climbs;
        std::string result = root + "/";
        const size_t folders = size_t(base.pathSegments.Count());
        size_t index = 0;
        base.pathSegments.Rewind();
        while (const CString256* segment = base.pathSegments.Next()) {
            if (climbs >= folders || index++ >= folders - climbs)
                break;
            result += segment->text;
            result += '/';
        }
        return result + reference.substr(3 * climbs);
    }
    // Any other reference joins the base's directory.
    std::string result = root;
    if (base.directory.Length() > 0)
        result += std::string("/") + base.directory.text;
    return result + "/" + reference;
}

void ReadContentTypeMeta(const CText& inText, CString256& ioContentType)
{
    CText head;
    // Reads only a meta whose text starts as http-equiv="content-type" with double quotes (case
    // aside), found between <head> and </head>; any other spelling leaves ioContentType as it was.
    if (!inText.ExtractBetweenNoCase("<head>", "</head>", head))
        return;
    CText meta;
    if (!head.ExtractBetweenNoCase("<meta http-equiv=\"content-type\"", ">", meta))
        return;
    CText value;
    if (!meta.ExtractBetweenNoCase("content=\"", "\"", value))
        return;
    ReplaceNonPrintable(value);
    ioContentType.AssignText(value);
}

void RelinkDocument(CText& ioText, const std::string& inBase)
{
    const CURL base(inBase.c_str());
    QuoteSrcAttributes(ioText);
    LinkTable table;
    std::vector<std::string> tokens;
    // URL tokens and attribute values feed one table, so a reference found either way is replaced
    // wherever it stands enclosed.
    ExtractURLTokens(ioText, tokens);
    for (const std::string& token : tokens)
        table.Record(token, inBase, base.scheme);
    RecordDelimitedValues(View(ioText), inBase, base.scheme, table);
    // When nothing was recorded the bytes are left untouched.
    if (table.IsEmpty())
        return;
    SetBytes(ioText, ReplaceEnclosedReferences(View(ioText), table));
}

bool InsertBaseElement(CText& ioText, const std::string& inBase)
{
    const std::string_view text = View(ioText);
    const size_t open = FindNoCase(text, "<head>", 0);
    if (open == std::string_view::npos)
        return false;
    const size_t first = open + std::strlen("<head>");
    const size_t close = FindNoCase(text, "</head>", first);
    if (close == std::string_view::npos)
        return false;
    const std::string_view head = text.substr(first, close - first);
    // A head that already holds a base element is left alone and still counts as success; false
    // means there is no head to put one in.
    if (FindNoCase(head, "<base href=", 0) != std::string_view::npos)
        return true;
    std::string address = inBase;
    // Double quotes in the address become %22 so the attribute cannot close early; the search
    // resumes at the replaced spot, which now holds '%'.
    for (size_t quote = address.find('"'); quote != std::string::npos; quote = address.find('"', quote))
        address.replace(quote, 1, "%22");
    // The head's tags come out in lowercase, with the base element first in the head and carriage
    // returns around it.
    std::string rewritten(text.substr(0, open));
    rewritten += "<head>\r<base href=\"" + address + "\">\r";
    rewritten += head;
    rewritten += "\r</head>";
    rewritten += text.substr(close + std::strlen("</head>"));
    SetBytes(ioText, rewritten);
    return true;
}

void RewriteImagesAsCid(CText& ioText, const QString& inPageFolder, std::vector<QString>& outFiles)
{
    // text is a view into ioText; the new page is built in out and written back only at the end,
    // after the last read of the view.
    const std::string_view text = View(ioText);
    std::map<std::string, QString> filesByName;
    std::string out;
    size_t copied = 0;
    bool changed = false;
    for (size_t at = FindNoCase(text, "<img", 0); at != std::string_view::npos;
         at = FindNoCase(text, "<img", at + 4)) {
        const size_t nameEnd = at + 4;
        // "<img" must be followed by a blank, '/', '>' or the end of the page, so "<image" is not
        // taken.
        if (nameEnd < text.size() && !IsSpace(text[nameEnd]) && text[nameEnd] != '/' && text[nameEnd] != '>')
            continue;
        size_t tagEnd = 0;
        const AttributeValue source = FindSourceAttribute(text, nameEnd, tagEnd);
        if (!source.found)
            continue;
        const QString file = LocalImageFile(text.substr(source.first, source.end - source.first), inPageFolder);
        if (file.isEmpty())
            continue;
        const std::string name = QFileInfo(file).fileName().toStdString();
        const auto taken = filesByName.find(name);
        // A different file with a name already taken keeps its original source, since both would
        // get the same cid; the same file met again shares its cid and is listed once.
        if (taken != filesByName.end() && taken->second != file)
            continue;
        if (taken == filesByName.end()) {
            filesByName.emplace(name, file);
            outFiles.push_back(file);
        }
        // Only the value's bytes are replaced, so any quotes around it stay.
        out.append(text.substr(copied, source.first - copied));
        out += "cid:" + PercentEncodedName(name);
        copied = source.end;
        changed = true;
    }
    // With no image rewritten, ioText keeps its bytes; outFiles is only appended to, never
    // cleared.
    if (!changed)
        return;
    out.append(text.substr(copied));
    SetBytes(ioText, out);
}
