/*
 * Reads a posted form or a query string into a CFormMail. The constructor copies the server, the
 * recipients and the paths from the user's FormMailSettings. ParseFormFields first refuses any
 * request that carries a line break or a file-naming control field; it then takes the required
 * items, reply-to and subject controls and adds every field to the map. CheckRequiredItems
 * compares the required names with the first value of each field. The decoding is done by the
 * program's own routines on a CText, handed to the shared form-text helpers as a callback.
 */
#include "CFormMail.h"

#include "CFormHTTPRequest.h"
#include "FormRequestText.h"
#include "TextEncodings.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

std::string_view BytesOf(const CText& text)
{
    // A CText without a buffer gives an empty view. The view points into the CText, so it must not
    // outlive it.
    return text.buffer ? std::string_view(text.buffer, std::size_t(text.length)) : std::string_view();
}

// The program's own decoders over one piece of form data.
std::string DecodeFormValue(std::string_view raw, FormDecoding decoding)
{
    CText text("");
    // The raw bytes are copied into a CText because the decoders work on it in place. Decode's
    // second argument is 0 for Percent and 1 for Form.
    text.AppendBytes(raw.data(), long(raw.size()));
    switch (decoding) {
    case FormDecoding::Percent:
        Decode(text, 0);
        break;
    case FormDecoding::Form:
        Decode(text, 1);
        break;
    case FormDecoding::FormLineBreaksAsCommas:
        CRLFEscapesToCommas(text);
        break;
    case FormDecoding::Verbatim:
        break;
    }
    // The decoded bytes are copied out, since the CText is a local that ends here.
    return std::string(BytesOf(text));
}

void AssignControl(CString256& member, std::string_view data, std::string_view key)
{
    // Only the first value counts when a control field appears more than once; when there is none,
    // the member becomes an empty string.
    const std::vector<std::string> values = FormControlValues(data, key, FormDecoding::Form, DecodeFormValue);
    member.Assign(values.empty() ? "" : values.front().c_str());
}

void AppendControlList(CList<CString256>& list, std::string_view data, std::string_view key)
{
    // The items are appended in order, after any that the list already holds.
    for (const std::string& item : FormControlList(data, key, DecodeFormValue))
        list.Append(CString256(item.c_str()));
}

void AddFields(CFormMail& formMail, std::string_view text, FormDecoding decoding)
{
    // A repeated name appends another value to the same entry, in order. A new name is first
    // inserted with the map's default value.
    for (const auto& [name, value] : SplitFormFields(text, decoding, DecodeFormValue)) {
        CText valueText("");
        valueText.AppendBytes(value.data(), long(value.size()));
        formMail.fields.FindOrInsert(name.c_str(), formMail.fields.defaultValue)->value.Append(valueText);
    }
}

// The control fields that name files on this computer: only the user's settings may.
constexpr std::string_view kFileFields[] = {
    "Brevanto_formPathname=",          "Brevanto_responseTemplatePathname=", "Brevanto_mailTemplatePathname=",
    "Brevanto_mailPTATemplatePathname=", "Brevanto_errorTemplatePathname=",  "Brevanto_attachmentPathnames=",
};

bool NamesAFile(std::string_view data)
{
    for (std::string_view key : kFileFields)
        if (!FormControlValues(data, key, FormDecoding::Verbatim, DecodeFormValue).empty())
            return true;
    return false;
}

} // namespace

CFormMail::CFormMail(CFormHTTPRequest& request, const FormMailSettings& settings)
    : request(request)
    , formPath(settings.formPath)
    , responseTemplatePath(settings.responseTemplatePath)
    , mailTemplatePath(settings.mailTemplatePath)
    , plainTextMailTemplatePath(settings.plainTextMailTemplatePath)
    , errorTemplatePath(settings.errorTemplatePath)
    , mailServer(settings.mailServer)
{
    for (const CString256& address : settings.mailTo)
        mailTo.Append(address);
    for (const CString256& path : settings.attachmentPaths)
        attachmentPaths.Append(path);
}

Boolean ParseFormFields(CFormMail& formMail, const CText& formData)
{
    const std::string_view data = BytesOf(formData);
    // Both checks look at the raw bytes before anything is read, so a refused request leaves
    // formMail exactly as it was constructed.
    if (CarriesLineBreak(data) || NamesAFile(data))
        return false;
    AppendControlList(formMail.requiredItems, data, "Brevanto_requiredItems=");
    AssignControl(formMail.replyTo, data, "Brevanto_replyTo=");
    AssignControl(formMail.subject, data, "Brevanto_subject=");
    AddFields(formMail, data, FormDecoding::Form);
    return true;
}

void AddFormFields(CFormMail& formMail, const CText& text, int decodeMode)
{
    // For example, mode 1 gives Form, 0 gives Percent, and 2 or -1 give Verbatim.
    const FormDecoding decoding = decodeMode == 1 ? FormDecoding::Form
        : decodeMode == 0                          ? FormDecoding::Percent
                                                   : FormDecoding::Verbatim;
    AddFields(formMail, BytesOf(text), decoding);
}

void AddQueryFields(CFormMail& formMail, const CText& query)
{
    AddFormFields(formMail, query, 0);
}

Boolean CheckRequiredItems(CFormMail& formMail)
{
    bool complete = true;
    // The list's cursor is reset, so the walk starts at the first required name even after an
    // earlier pass.
    formMail.requiredItems.Rewind();
    while (const CString256* name = formMail.requiredItems.Next()) {
        auto* entry = formMail.fields.Find(*name);
        const CText* first = nullptr;
        if (entry != nullptr) {
            entry->value.Rewind();
            // Only the first value is checked: a name whose first value is empty counts as missing
            // even when later values hold text.
            first = entry->value.Next();
        }
        if (first != nullptr && first->length > 0)
            continue;
        // Missing names are appended, not replaced, so a second call appends the same names again.
        formMail.missingItems.Append(*name);
        complete = false;
    }
    return complete;
}

void WriteFormReply(CFormMail& formMail)
{
    formMail.request.Write(kFormReplyHeader);
    // The header ends with a blank line, so the response text follows as the body.
    formMail.request.Write(BytesOf(formMail.responseText));
}
