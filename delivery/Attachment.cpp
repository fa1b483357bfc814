/*
 * Turns a file, or bytes in memory, into a ready MIME part. ChooseEncoding sets the type and
 * creator and a first transfer encoding. Encode then fills the shared body, either through the
 * BinHex fork hook or through the process-wide encoding cache, and it may change the encoding to
 * match what the cache reports. WriteHeaders and WriteContentIDHeaders come last: they settle the
 * content type and append header lines whose file-name parameters are quoted or percent-encoded.
 * Call them after Encode so the Content-Transfer-Encoding line matches the body.
 */
#include "Attachment.h"

#include "EncodedAttachmentCache.h"
#include "FSRef.h"
#include "FileErrors.h"
#include "FileMetadata.h"
#include "HeaderForms.h"
#include "LMailMessage.h"
#include "PathHelpers.h"
#include "TextEncodings.h"


#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The limit counts the bytes of one line without its CR LF.
constexpr size_t kMaxLineOctets = 998;
constexpr char kOctetStream[] = "application/octet-stream";
constexpr char kBinHexType[] = "application/mac-binhex40";

// Each call makes a fresh pair of hooks, which is how ResetForks undoes a test's replacements.
attachment::ForkAccess DefaultForks()
{
    attachment::ForkAccess forks;
    forks.resourceForkSize = [](const char* path) { return FSResourceForkSize(FSRef {path}); };
    forks.encodeBinHex = [](const char* path, CBinHexEncoder& encoder) { return encoder.EncodeFile(path); };
    return forks;
}

// A null buffer reads as empty. The copy takes `length` bytes, so NUL bytes inside the text are
// kept.
std::string View(const CText& text)
{
    return std::string(text.buffer != nullptr ? text.buffer : "", size_t(text.length));
}

void AssignBytes(CText& text, const char* bytes, size_t count)
{
    text.Clear();
    text.AppendBytes(bytes, long(count));
}

void AssignString(CText& text, const std::string& bytes)
{
    AssignBytes(text, bytes.data(), bytes.size());
}

// Copies the text into one immutable string, so every copy of the part holds the same bytes.
std::shared_ptr<const std::string> SharedBytes(const CText& text)
{
    return std::make_shared<const std::string>(text.buffer != nullptr ? text.buffer : "", size_t(text.length));
}

// The characters an extended parameter value may carry as they are. Parameter writes every other
// byte as %XX.
bool IsAttrChar(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
           || std::strchr("!#$&+-.^_`|~", c) != nullptr;
}

// The file name without control characters.
std::string CleanFileName(const CText& fileName)
{
    std::string out;
    // Only bytes below 0x20 and DEL are dropped. Bytes from 0x80 up stay, so a UTF-8 name survives
    // and later picks the extended form.
    for (unsigned char c : View(fileName)) {
        if (c >= 0x20 && c != 0x7F)
            out += char(c);
    }
    return out;
}

bool IsASCII(const std::string& text)
{
    for (unsigned char c : text) {
        if (c > 0x7E)
            return false;
    }
    return true;
}

// The written value cut into pieces of at most `room` characters, never inside a "%XX" or a
// backslash's pair.
std::vector<std::string> ParameterPieces(const std::string& written, size_t room)
{
    // Starts with one empty piece, so an empty value still gives one piece. Example with room 4:
    // "ab%C3%A9" gives "ab", "%C3", "%A9", because adding a 3-character escape to a piece of 2 or
    // 3 would pass 4.
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < written.size();) {
        const size_t width = written[i] == '%' ? 3 : written[i] == '\\' ? 2 : 1;
        if (pieces.back().size() + width > room)
            pieces.emplace_back();
        pieces.back().append(written, i, width);
        i += width;
    }
    return pieces;
}

// `name="value"`, or `name*=utf-8''%XX…` for a value with non-ASCII or with "=?" (which a
// reader would take for an encoded word). A parameter that would make its line longer than 78
// characters goes in numbered pieces (RFC 2231: `name*0=…;`, `name*1=…`), one to a line.
std::string Parameter(const char* name, const std::string& value)
{
    // The quoted form is used only for ASCII without "=?". Anything else goes percent-encoded, so
    // a reader cannot take it for an encoded word.
    const bool plain = IsASCII(value) && value.find("=?") == std::string::npos;
    std::string written;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : value) {
        if (plain) {
            // Inside quotes only the quote and the backslash need a backslash before them.
            if (c == '"' || c == '\\')
                written += '\\';
            written += char(c);
        } else if (IsAttrChar(c)) {
            written += char(c);
        } else {
            // High nibble, then low nibble. Example: the UTF-8 bytes C3 A9 become "%C3%A9", and a
            // space becomes "%20".
            written += '%';
            written += kHex[c >> 4];
            written += kHex[c & 0x0F];
        }
    }
    const std::string whole = plain ? std::string(name) + "=\"" + written + "\""
                                    : std::string(name) + "*=utf-8''" + written;
    // The TAB that AppendParameterLine writes first takes one of the 78 columns. A parameter fits
    // when its length plus one is at most 77. Example: `name="report.pdf"` is 17 characters and
    // stays whole.
    constexpr size_t kLine = 78 - 1; // after the TAB that starts the line
    if (whole.size() + 1 <= kLine)
        return whole;
    // 56 characters leaves room for the longest prefix written here, `filename*0*=utf-8''` (19
    // characters), and the ';' that ends the piece, all within the 77 columns after the TAB.
    const std::vector<std::string> pieces = ParameterPieces(written, 56);
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::string number = std::string(name) + "*" + std::to_string(i);
        // Each later piece goes on a folded line of its own: ';' closes the previous piece, and CR
        // LF TAB continues the same header.
        if (i > 0)
            out += ";\r\n\t";
        if (plain)
            out += number + "=\"" + pieces[i] + "\"";
        else
            out += number + "*=" + (i == 0 ? "utf-8''" : "") + pieces[i];
    }
    return out;
}

}  // namespace

attachment::ForkAccess& attachment::Forks()
{
    // Made on the first call. A replacement stays for the whole process until ResetForks.
    static ForkAccess forks = DefaultForks();
    return forks;
}

void attachment::ResetForks()
{
    Forks() = DefaultForks();
}

bool attachment::Is7BitData(std::string_view data)
{
    // Counts the bytes since the last CR LF. Empty data passes.
    size_t lineLength = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == 0 || c > 0x7F)
            return false;
        if (c == '\n')
            return false;  // an LF not after CR (the CR LF pair is taken below)
        if (c == '\r') {
            // A CR must be followed at once by LF. "ab\r\ncd" passes, while "ab\r" or "a\rb"
            // fails.
            if (i + 1 >= data.size() || data[i + 1] != '\n')
                return false;
            ++i;
            lineLength = 0;
            continue;
        }
        // Example: the 999th byte of one line makes lineLength 999, which is more than 998, so the
        // data fails.
        if (++lineLength > kMaxLineOctets)
            return false;
    }
    return true;
}

void attachment::ChooseEncoding(UInt8 useBinHex)
{
    const std::string filePath = View(path);
    const std::string name = View(fileName);
    // Zeroed so that when both lookups fail, the codes are 0 and not those of an earlier file.
    fileType = 0;
    fileCreator = 0;
    // The file-name mapping wins. The file's own metadata is read only when the mapping finds
    // nothing.
    if (!MapFilenameIC(name.c_str(), fileCreator, fileType))
        FSGetTypeCreator(FSRef {filePath}, &fileType, &fileCreator);
    // Only a 'TEXT' type starts as 7bit. Encode can still change the encoding from what the cache
    // reports.
    transferEncoding = fileType == 'TEXT' ? k7Bit : kBase64;
    // BinHex is used only when the caller asks for it and the fork hook reports a non-empty
    // resource fork.
    if (useBinHex && Forks().resourceForkSize(filePath.c_str()) > 0)
        transferEncoding = kBinHex;
}

OSErr attachment::Encode(CText& errorText)
{
    const std::string filePath = View(path);
    // Dropped first, so a failed encode leaves the body null.
    encodedBody.reset();
    if (transferEncoding == kBinHex) {
        CBinHexEncoder encoder;
        const OSErr error = Forks().encodeBinHex(filePath.c_str(), encoder);
        if (error != noErr) {
            errorText.Clear();
            AssignString(errorText, "The attachment \"" + filePath + "\" could not be encoded (error "
                                        + std::to_string(error) + ").");
            return error;
        }
        // The encoder's output has its line ends made CR LF, as the body goes out as it is.
        encodedBody = std::make_shared<const std::string>(LMailMessage::CanonicalLineEnds(View(encoder)));
        return noErr;
    }
    // A pipe in an attachment's place would hold the send for ever: only a regular file is read.
    EncodedAttachment encoded;
    // The cache is told whether 7bit was chosen, and it answers with the body and whether that
    // body is 7-bit.
    const OSErr error = EncodedAttachmentCache::Shared().Encode(filePath, transferEncoding == k7Bit, encoded);
    if (error != noErr) {
        AssignString(errorText, "An attachment could not be read (" + FileErrorText(error, filePath) + ").");
        return error;
    }
    // The encoding follows the cache's answer, so headers written after this call name the body's
    // actual encoding.
    transferEncoding = encoded.sevenBit ? k7Bit : kBase64;
    encodedBody = std::move(encoded.body);
    return noErr;
}

void attachment::AdjustContentType()
{
    // A BinHex part always gets this type, whatever its name says.
    if (transferEncoding == kBinHex) {
        contentType = kBinHexType;
        return;
    }
    CString256 mime;
    const std::string name = View(fileName);
    // A type found by name is used only when it is not empty.
    if (GetMIMETypeForName(name.c_str(), mime) && mime.Length() > 0) {
        contentType = mime.text;
        return;
    }
    // Cleared so that nothing left by the failed name lookup is read as the second lookup's
    // answer.
    mime = "";
    GetMIMETypeForTypeCreator(fileType, fileCreator, mime);
    if (mime.Length() > 0) {
        contentType = mime.text;
        return;
    }
    if (fileType == 'TEXT') {
        contentType = "text/plain";
        return;
    }
    // A type set earlier, as MakeAttachmentFromData does, is kept only when none of the lookups
    // above gives one. Only an empty type becomes application/octet-stream.
    if (contentType.length == 0)
        contentType = kOctetStream;
}

void attachment::AppendEncodingLine()
{
    headerBlock.Append("Content-Transfer-Encoding: ");
    // Any encoding other than base64 is labelled 7bit, BinHex included.
    headerBlock.Append(transferEncoding == kBase64 ? "base64" : "7bit");
    headerBlock.Append("\r\n");
}

void attachment::AppendParameterLine(const char* name)
{
    // The TAB makes the parameter a continuation line of the header above. Parameter's width check
    // counts on it.
    headerBlock.Append("\t");
    const std::string line = Parameter(name, CleanFileName(fileName));
    headerBlock.AppendBytes(line.data(), long(line.size()));
    headerBlock.Append("\r\n");
}

void attachment::WriteHeaders(SInt32 disposition)
{
    // The type is settled first, from the current transferEncoding, so this must run after Encode.
    AdjustContentType();
    AppendEncodingLine();
    headerBlock.Append("Content-Type: ");
    headerBlock.AppendText(contentType);
    headerBlock.Append(";\r\n");
    AppendParameterLine("name");
    // Only 1 means inline. Any other value, 0 included, gives attachment.
    headerBlock.Append(disposition == 1 ? "Content-Disposition: inline;\r\n" : "Content-Disposition: attachment;\r\n");
    AppendParameterLine("filename");
}

void attachment::WriteContentIDHeaders()
{
    AdjustContentType();
    AppendEncodingLine();
    headerBlock.Append("Content-Disposition: inline;\r\n");
    AppendParameterLine("filename");
    headerBlock.Append("Content-Type: ");
    headerBlock.AppendText(contentType);
    headerBlock.Append(";\r\n");
    AppendParameterLine("name");
    // BodyWithContentIDs rewrites "cid:" references with the same MakeContentIDForm, so each
    // reference matches this header.
    const std::string id = MakeContentIDForm(View(fileName));
    headerBlock.Append("Content-ID: <");
    headerBlock.AppendBytes(id.data(), long(id.size()));
    headerBlock.Append(">\r\n");
}

void MakeAttachmentFromData(attachment& part, const QByteArray& data, const char* fileName, const char* contentType)
{
    CText encoded;
    encoded.AppendBytes(data.constData(), long(data.size()));
    Base64Encode(encoded);
    // An empty encoding returns before anything is set, so the part keeps the texts it had and
    // WriteHeaders never runs.
    if (encoded.length == 0)
        return;
    part.encodedBody = SharedBytes(encoded);
    part.fileName = fileName;
    part.contentType = contentType;
    part.transferEncoding = attachment::kBase64;
    // Inline disposition. WriteHeaders calls AdjustContentType, which replaces the contentType
    // given here when the file name maps to a type.
    part.WriteHeaders(1);
}
