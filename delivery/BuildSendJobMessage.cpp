/*
 * Builds a CMailMessage from a Message for one send job. BuildSendJobMessage first records the
 * message summary and stops on an earlier attachment error. It then reads preferences when the
 * settings carry none and sets the addresses, which may fail. After that it adds the Message-ID,
 * date, priority and X-Mailer, and fills the content. A message/rfc822 source keeps its own
 * content type, transfer encoding and body. Any other message gets one text part or a multipart
 * tree, whose attachment parts reuse the header blocks and shared encoded bodies made in
 * Attachment.cpp. Failures are reported through mail.buildError and mail.buildErrorText.
 */
#include "BuildSendJobMessage.h"

#include "CDeliveryWindow.h"
#include "CEnvironment.h"
#include "CMailMessage.h"
#include "HeaderForms.h"
#include "InterfaceAddresses.h"
#include "MessageBuildSources.h"
#include "PreferenceGetters.h"
#include "Preferences.h"
#include "TextEncodings.h"

#include <sys/socket.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kMaxLineOctets = 998;

std::string View(const CText& text)
{
    return std::string(text.buffer != nullptr ? text.buffer : "", size_t(text.length));
}

// A view without a copy, valid only while the CText is unchanged.
std::string_view BytesOf(const CText& text)
{
    return std::string_view(text.buffer != nullptr ? text.buffer : "", size_t(text.length));
}

// Folds ASCII letters only, so the matching below ignores case just for A–Z.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// A plain scan at every start position. An empty needle matches at once, even in empty text.
bool ContainsNoCase(const std::string& text, const std::string& needle)
{
    for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
        size_t j = 0;
        while (j < needle.size() && Lower(text[i + j]) == Lower(needle[j]))
            ++j;
        if (j == needle.size())
            return true;
    }
    return false;
}

// True when the text cannot go as 8bit (RFC 2045): a NUL, or a line over 998 octets.
bool NeedsBase64(const std::string& crlfText)
{
    // One NUL anywhere is enough to need base64.
    if (crlfText.find('\0') != std::string::npos)
        return true;
    size_t start = 0;
    while (start < crlfText.size()) {
        // Lines end only at CR LF, which the canonical input guarantees. Example: a 1000-byte line
        // gives 1000 > 998, so base64.
        size_t end = crlfText.find("\r\n", start);
        if (end == std::string::npos)
            end = crlfText.size();
        if (end - start > kMaxLineOctets)
            return true;
        // Skips the CR LF. Text that ends in CR LF ends the loop with no empty last line to
        // measure.
        start = end + 2;
    }
    return false;
}

// A text part: CR LF lines, then base64 when asked or when the text cannot go as 8bit.
std::unique_ptr<LMailMessage> TextPart(const std::string& type, std::string_view text, bool encode)
{
    auto part = std::make_unique<LMailMessage>();
    part->SetContentType(type);
    // Line ends are made CR LF before measuring, so the lengths counted are those sent.
    std::string canonical = LMailMessage::CanonicalLineEnds(text);
    // 8bit only when the encode preference is off and the text fits. Otherwise the part is base64
    // even though the preference is called encodeQP.
    if (!encode && !NeedsBase64(canonical)) {
        part->SetTransferEncoding("8bit");
        part->SetBody(std::move(canonical));
        return part;
    }
    part->SetTransferEncoding("base64");
    part->SetBody(Base64Lines(canonical));
    return part;
}

void MoveContent(LMailMessage& from, LMailMessage& to)
{
    to.SetContentType(from.GetContentType());
    to.SetTransferEncoding(from.GetTransferEncoding());
    // Copies type, encoding and body into the outer message. The temporary part is then dropped.
    to.SetBody(from.GetBody());
}

std::string CharsetName(const QString& charset)
{
    std::string name;
    for (char c : charset.toStdString()) {
        // Keeps only letters, digits and "-_.:+". Example: "\"koi8-r\"" becomes koi8-r, and a name
        // with nothing kept falls back to utf-8.
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                          || std::string("-_.:+").find(c) != std::string::npos;
        if (keep)
            name += c;
    }
    return name.empty() ? std::string("utf-8") : name;
}

std::string XMailerText()
{
    // A non-empty stored X-Mailer text wins. Otherwise the default agent text is made from the
    // build's version. Both go through HeaderSafeText.
    const std::unique_ptr<char[]> stored = GetPreference(CString256(kXMailerHeaderKey));
    if (stored && stored[0] != 0)
        return HeaderSafeText(stored.get(), std::strlen(stored.get()));
    const QByteArray version = MessageBuildSources::Current().version().toUtf8();
    CString256 text;
    MakeDefaultAgentText(version.constData(), text);
    return HeaderSafeText(text.text, text.Length());
}

// A content type without its charset parameter ("text/html; charset=koi8-r" → "text/html").
std::string TypeWithoutCharset(const std::string& type)
{
    std::string kept;
    size_t start = 0;
    // `<=` also handles the segment after the last ';'. Example: "text/html; charset=koi8-r;
    // format=flowed" keeps "text/html", drops " charset=koi8-r" and adds ";" + " format=flowed",
    // giving "text/html; format=flowed".
    while (start <= type.size()) {
        size_t end = type.find(';', start);
        if (end == std::string::npos)
            end = type.size();
        std::string parameter = type.substr(start, end - start);
        const size_t first = parameter.find_first_not_of(" \t");
        // The first segment, the type itself, is always kept. A parameter goes only when its first
        // non-blank characters are "charset=", in any case.
        if (start == 0 || first == std::string::npos || !ContainsNoCase(parameter.substr(first, 8), "charset="))
            kept += (start == 0 ? "" : ";") + parameter;
        start = end + 1;
    }
    return kept;
}

// The value of the first header line `name` ("content-type:") of unfolded LF-ended headers.
std::string HeaderValue(const std::string& headers, const std::string& name)
{
    // The first line that starts with `name`, in any case, gives the value with its leading blanks
    // removed. With no such line the value is empty.
    size_t line = 0;
    while (line < headers.size()) {
        size_t end = headers.find('\n', line);
        if (end == std::string::npos)
            end = headers.size();
        std::string text = headers.substr(line, end - line);
        // Comparing a substring of the needle's own length makes this a case-insensitive prefix
        // test.
        if (text.size() >= name.size() && ContainsNoCase(text.substr(0, name.size()), name)) {
            text.erase(0, name.size());
            const size_t first = text.find_first_not_of(" \t");
            return first == std::string::npos ? std::string() : text.substr(first);
        }
        line = end + 1;
    }
    return std::string();
}

// A whole message source: its own Content-Type and transfer encoding, its body as it is.
void SetWholeSource(const CText& body, CMailMessage& mail)
{
    const std::string source = View(body);
    const size_t crlf = source.find("\r\n\r\n");
    const size_t lf = source.find("\n\n");
    size_t split = std::string::npos;
    size_t separator = 0;
    // Headers end at whichever blank line comes first. Example: "\n\n" at 40 and "\r\n\r\n" at 100
    // split at 40 with a 2-byte separator.
    if (crlf != std::string::npos && (lf == std::string::npos || crlf < lf)) {
        split = crlf;
        separator = 4;
    } else if (lf != std::string::npos) {
        split = lf;
        separator = 2;
    }
    // Without a blank line the whole source is headers and the body is empty.
    std::string headers = split == std::string::npos ? source : source.substr(0, split);
    const std::string content = split == std::string::npos ? std::string() : source.substr(split + separator);

    std::string unfolded;
    // Unfolds the headers: every CR goes, and an LF before a blank or TAB goes, so a continuation
    // joins its line and keeps its leading blank.
    for (size_t i = 0; i < headers.size(); ++i) {
        if (headers[i] == '\r')
            continue;
        if (headers[i] == '\n' && i + 1 < headers.size() && (headers[i + 1] == '\t' || headers[i + 1] == ' '))
            continue;
        unfolded += headers[i];
    }
    std::string type = HeaderValue(unfolded, "content-type:");
    if (type.empty())
        type = "text/plain";
    std::string folded;
    // Each TAB left by unfolding becomes CR LF TAB again, so a long type is written folded.
    for (char c : type)
        folded += c == '\t' ? std::string("\r\n\t") : std::string(1, c);
    mail.SetContentTypeRaw(folded);
    // Copied as written, and empty when the source has none. The body below is not re-encoded.
    mail.SetTransferEncoding(HeaderValue(unfolded, "content-transfer-encoding:"));
    mail.SetBody(content);
}

std::string JoinedForms(const std::vector<std::string>& forms)
{
    std::string joined;
    for (const std::string& form : forms)
        joined += (joined.empty() ? "" : ", ") + form;
    return joined;
}

// "<address>" of a header form (a Return-Path holds no name).
std::string AngleAddress(const std::string& form)
{
    const size_t open = form.rfind('<');
    return open == std::string::npos ? "<" + form + ">" : form.substr(open);
}

// False with the build's error, naming the header and the address, when an address the user
// gave is refused (see HeaderForms.h). The text starts "Invalid address" so no retry follows.
bool FailInvalidAddress(const char* header, const std::string& address, CMailMessage& mail)
{
    // paramErr together with a text naming the header and the address.
    mail.buildError = paramErr;
    mail.buildErrorText.Assign((std::string("Invalid address in ") + header + ": " + address).c_str());
    return false;
}

bool SetAddresses(const MessageBuildPreferences& preferences, const Message& message, CMailMessage& mail)
{
    // The forms' own folds go (the writer folds every header line); any other control is a blank.
    const std::string to = HeaderSafeText(UnfoldedHeader(View(message.to)));
    const std::string from = HeaderSafeText(UnfoldedHeader(View(message.from)));
    // A refused address leaves an empty form: sending on would give a message without that header.
    if (to.empty() && message.toDisplay.length > 0)
        return FailInvalidAddress("To", View(message.toDisplay), mail);
    if (from.empty() && message.fromDisplay.length > 0)
        return FailInvalidAddress("From", View(message.fromDisplay), mail);
    const bool simulate = gEnvironment != nullptr && gEnvironment->simulate;
    // In simulation with simulateToSelf, the message goes to the sender's own From address.
    const std::string& recipient = simulate && preferences.simulateToSelf ? from : to;
    // No To header is added when the recipient is empty.
    if (!recipient.empty())
        mail.AddTo(recipient);
    mail.SetFrom(from);
    mail.SetSubject(View(message.subject));
    // The sender is added as Bcc only when the preference is on and there is a From.
    if (preferences.includeBCCHeader && !from.empty())
        mail.AddBcc(from);
    std::vector<std::string> returnPath, replyTo, bcc, cc;
    std::string bad;
    // One table lets a single loop check the four typed lists. The first refused address stops the
    // build, with `bad` naming it.
    const struct {
        const char* header;
        const CText& typed;
        std::vector<std::string>& forms;
    } lists[] = {{"Return-Path", message.returnPath, returnPath},
                 {"Reply-To", message.replyTo, replyTo},
                 {"Bcc", message.bcc, bcc},
                 {"Cc", message.cc, cc}};
    for (const auto& list : lists) {
        if (!MakeTypedAddressForms(list.typed, list.forms, bad))
            return FailInvalidAddress(list.header, bad, mail);
    }
    // Only the first Return-Path form is used, reduced to its angle address.
    if (!returnPath.empty())
        mail.SetReturnPath(AngleAddress(returnPath[0]));
    // Reply-To is set even when the list is empty. Read receipts, when asked for, go to the
    // Reply-To list.
    mail.SetReplyTo(JoinedForms(replyTo));
    if (preferences.includeMDNHeader)
        mail.SetDispositionNotificationTo(JoinedForms(replyTo));
    for (const std::string& form : bcc)
        mail.AddBcc(form);
    for (const std::string& form : cc)
        mail.AddCc(form);
    return true;
}

void SetHeaderTexts(const MessageBuildSettings& settings, const MessageBuildPreferences& preferences,
                    const Message& message, CMailMessage& mail)
{
    CText id{"", Message::kTextStep};
    // A new Message-ID for each build, made from the mail server's host name.
    MakeMessageID(id, message.mailServer);
    mail.SetMessageId(View(id));
    const QDateTime now = MessageBuildSources::Current().now();
    // Seconds since the epoch together with the clock's UTC offset, both from MessageBuildSources'
    // clock.
    mail.SetDate(now.toSecsSinceEpoch(), now.offsetFromUtc());
    const SInt32 priority = settings.priority;
    // The priority header is written only for a value above 0.
    if (priority > 0)
        mail.SetPriority(std::to_string(priority));
    if (preferences.includeXMailerHeader)
        mail.SetXMailer(preferences.xMailerText);
}

// The body with every "cid:" reference to an embedded part written as that part's Content-ID
// (a name outside plain ASCII is percent-encoded in both places).
std::string BodyWithContentIDs(const Message& message)
{
    std::string body = View(message.body);
    // Only embedded attachments are referred to by "cid:". For any other disposition the body is
    // left alone.
    if (message.attachmentDisposition != Message::kEmbedded)
        return body;
    // Rewind resets the list's cursor, and Next gives null after the last part.
    message.attachments.Rewind();
    while (const attachment* part = message.attachments.Next()) {
        const std::string name = View(part->fileName);
        const std::string typed = "cid:" + name;
        const std::string written = "cid:" + MakeContentIDForm(name);
        // Nothing to rewrite for an empty name, or for a name whose Content-ID form is the same.
        if (name.empty() || typed == written)
            continue;
        // The search goes on after the inserted text, so a replacement is never searched again.
        for (size_t at = body.find(typed); at != std::string::npos; at = body.find(typed, at + written.size()))
            body.replace(at, typed.size(), written);
    }
    return body;
}

void SetStructure(const MessageBuildSettings& settings, const MessageBuildPreferences& preferences,
                  const Message& message, CMailMessage& mail)
{
    // The message's own charset replaces any charset in its content type. The window's charset is
    // added only when the type names none.
    const bool ownCharset = !message.textCharset.isEmpty();
    const std::string charset = CharsetName(ownCharset ? message.textCharset : settings.charsetName);
    std::string bodyType = ownCharset ? std::string(TypeWithoutCharset(message.contentType.text))
                                      : std::string(message.contentType.text);
    // Example: "text/html" with charset utf-8 becomes "text/html; charset=utf-8".
    if (!ContainsNoCase(bodyType, "charset="))
        bodyType += "; charset=" + charset;
    const std::string plainType = "text/plain; charset=" + charset;
    const bool encode = preferences.encodeQP;
    const bool hasAlternative = message.plainText.length > 0;
    const bool hasBody = message.body.length > 0;
    const bool hasAttachments = message.attachments.Count() > 0;

    // With neither attachments nor a plain alternative, the mail itself is the text part. An empty
    // body leaves only the type set.
    if (!hasAttachments && !hasAlternative) {
        mail.SetContentType(bodyType);
        if (hasBody)
            MoveContent(*TextPart(bodyType, BytesOf(message.body), encode), mail);
        return;
    }
    // Text parts go into the mail itself, unless there are both attachments and an alternative. In
    // that case they go into a nested multipart/alternative.
    LMailMessage* textHolder = &mail;
    if (hasAttachments) {
        // Embedded parts make the message multipart/related, so "cid:" references point to sibling
        // parts.
        mail.SetContentType(message.attachmentDisposition == Message::kEmbedded ? "multipart/related"
                                                                                 : "multipart/mixed");
        if (hasAlternative) {
            textHolder = &mail.AddPart(std::make_unique<LMailMessage>());
            textHolder->SetContentType("multipart/alternative");
        }
    } else {
        mail.SetContentType("multipart/alternative");
    }
    // The plain alternative comes first and the formatted body after it.
    if (hasAlternative)
        textHolder->AddPart(TextPart(plainType, BytesOf(message.plainText), encode));
    if (hasBody)
        textHolder->AddPart(TextPart(bodyType, BodyWithContentIDs(message), encode));

    message.attachments.Rewind();
    while (const attachment* part = message.attachments.Next()) {
        // A part with no header block is skipped, such as a MakeAttachmentFromData part whose
        // encoding came out empty.
        if (part->headerBlock.length == 0)
            continue;
        LMailMessage& added = mail.AddPart(std::make_unique<LMailMessage>());
        added.SetRawHeaders(View(part->headerBlock));
        // The part takes the attachment's shared bytes, not a copy.
        added.SetSharedBody(part->encodedBody);
    }
}

// The Message-ID's domain: the last two labels of a host name, or a whole IP address as a
// domain literal ("[127.0.0.1]", "[IPv6:::1]"); "localhost" when there is no host.
std::string MessageIDDomain(const std::string& host)
{
    std::string literal = host;
    if (literal.size() > 2 && literal.front() == '[' && literal.back() == ']')
        literal = literal.substr(1, literal.size() - 2);
    const int family = InterfaceAddresses::AddressFamilyOf(literal);
    if (family == AF_INET)
        return "[" + literal + "]";
    if (family == AF_INET6)
        return "[IPv6:" + literal + "]";
    // The labels come from the raw host, keeping only letters, digits and '-'. Empty labels are
    // dropped. Example: "mail.example.org" gives "example.org", "smtp" gives "smtp", and "" gives
    // "localhost".
    std::vector<std::string> labels(1);
    for (char c : host) {
        if (c == '.') {
            labels.emplace_back();
            continue;
        }
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (keep)
            labels.back() += c;
    }
    std::erase_if(labels, [](const std::string& label) { return label.empty(); });
    if (labels.size() >= 2)
        return labels[labels.size() - 2] + "." + labels.back();
    return labels.size() == 1 ? labels[0] : std::string("localhost");
}

}  // namespace

void MakeMessageID(CText& out, const CText& host)
{
    const std::string domain = MessageIDDomain(View(host));
    std::string digits;
    // Only the UUID's hex digits are kept, so braces and hyphens never reach the ID.
    for (char c : MessageBuildSources::Current().newUUID().toStdString()) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    }
    const std::string id = "<" + digits + "@" + domain + ">";
    out.Clear();
    out.AppendBytes(id.data(), long(id.size()));
}

MessageBuildPreferences MessageBuildPreferences::Read()
{
    MessageBuildPreferences preferences;
    preferences.simulateToSelf = GetSimulateToSelf();
    preferences.includeBCCHeader = GetIncludeBCCHeader();
    preferences.includeMDNHeader = GetIncludeMDNHeader();
    preferences.includeXMailerHeader = GetIncludeXMailerHeader();
    // The X-Mailer text is made only when the header will be written.
    if (preferences.includeXMailerHeader)
        preferences.xMailerText = XMailerText();
    preferences.encodeQP = GetEncodeQP();
    return preferences;
}

MessageBuildSettings MessageBuildSettings::Read(const CDeliveryWindow& window)
{
    // The window's charset and priority, with the preferences read now.
    return MessageBuildSettings{window.GetCharsetName(), window.GetPriorityValue(), MessageBuildPreferences::Read()};
}

bool BuildSendJobMessage(const MessageBuildSettings& settings, const Message& message, CMailMessage& mail)
{
    // The summary is set before any failure, so an error can still name the message.
    mail.message = MessageSummary(message);
    // An attachment that failed earlier stops the build with that attachment's error.
    if (message.attachmentError != 0) {
        mail.buildError = message.attachmentError;
        mail.buildErrorText = message.attachmentErrorText;
        return false;
    }
    // readNow is filled only when the settings carry no preferences. It lives to the end of the
    // function, so the reference stays valid.
    std::optional<MessageBuildPreferences> readNow;
    const MessageBuildPreferences& preferences =
        settings.preferences ? *settings.preferences : readNow.emplace(MessageBuildPreferences::Read());
    if (!SetAddresses(preferences, message, mail))
        return false;
    SetHeaderTexts(settings, preferences, message, mail);
    // An exact, case-sensitive match. Only "message/rfc822" sends the body as a whole source.
    if (std::string(message.contentType.text) == "message/rfc822")
        SetWholeSource(message.body, mail);
    else
        SetStructure(settings, preferences, message, mail);
    return true;
}
