/*
 * Converts the input to ISO-8859-1 once, at construction; Encode then walks it byte by byte. Line
 * breaks become LF and reset the column. EncodeChar writes every other byte plain, as a blank, or
 * as =XX, putting in a soft break first when the line would pass 76 characters. mPosition already
 * points past the byte that EncodeChar receives, which lets it look ahead for a line end.
 */
#include "CQuotedPrintableEncoder.h"

#include "MemoryBlocks.h"
#include "TextHelpers.h"

#include <cstring>

namespace {

// ISO-8859-1 bytes of a UTF-8 text; "?" for every character above U+00FF and every invalid byte.
std::string ToLatin1(const char* text)
{
    std::string out;
    if (text == nullptr)
        return out;
    const size_t length = std::strlen(text);
    out.reserve(length);
    size_t index = 0;
    while (index < length) {
        // An invalid byte gives width 0 and becomes a single "?"; decoding then resumes at the
        // next byte.
        const size_t width = Utf8SequenceLength(text + index, length - index);
        if (width == 0) {
            out.push_back('?');
            ++index;
            continue;
        }
        char32_t character;
        ReadCharacter(text + index, length - index, character);
        out.push_back(character <= 0xFF ? char(character) : '?');
        index += width;
    }
    return out;
}

const char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

CQuotedPrintableEncoder::CQuotedPrintableEncoder(const char* text)
    : mInput(ToLatin1(text))
{
}

bool CQuotedPrintableEncoder::IsPlainChar(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 33 && byte <= 126 && byte != '=';
}

UInt32 CQuotedPrintableEncoder::LineBreakLength(UInt32 index) const
{
    if (index >= mInput.size())
        return 0;
    if (mInput[index] == '\n')
        return 1;
    if (mInput[index] != '\r')
        return 0;
    // CR LF is one break of 2 bytes. A CR at the end of the input, or before any other byte, is a
    // break by itself.
    return (index + 1 < mInput.size() && mInput[index + 1] == '\n') ? 2 : 1;
}

bool CQuotedPrintableEncoder::AtLineBreak(UInt32 index) const
{
    // The end of the input counts as a line end, so a trailing blank also gets a soft break.
    return index >= mInput.size() || LineBreakLength(index) > 0;
}

void CQuotedPrintableEncoder::SoftBreak()
{
    mOutput.append("=\n");
    mColumn = 0;
}

void CQuotedPrintableEncoder::Encode()
{
    mPosition = 0;
    mColumn = 0;
    mOutput.clear();
    mOutput.reserve(mInput.size() + mInput.size() / 4);
    while (mPosition < mInput.size()) {
        if (const UInt32 breakLength = LineBreakLength(mPosition)) {
            mOutput.push_back('\n');
            mColumn = 0;
            mPosition += breakLength;
            continue;
        }
        EncodeChar(mInput[mPosition++]);
    }
}

void CQuotedPrintableEncoder::EncodeChar(char c)
{
    const bool plain = IsPlainChar(c);
    // A plain character at column 75 breaks first, so a line holds at most 75 characters plus the
    // "=" of the soft break. An escape at column 73 would reach 76 before its own soft break added
    // a 77th, so escapes and blanks break from column 73.
    if (mColumn > kSoftBreakColumn || (!plain && mColumn >= kEscapeColumn))
        SoftBreak();
    if (plain) {
        mOutput.push_back(c);
        mColumn += 1;
        return;
    }
    if (c == ' ' || c == '\t') {
        mOutput.push_back(c);
        // mPosition already points past this blank, so this tests the byte after it. A blank
        // before a line end gets a soft break, so it is never last on a line.
        if (AtLineBreak(mPosition))
            SoftBreak();
        else
            mColumn += 1;
        return;
    }
    const auto byte = static_cast<unsigned char>(c);
    mOutput.push_back('=');
    mOutput.push_back(kHexDigits[byte >> 4]);
    mOutput.push_back(kHexDigits[byte & 0x0F]);
    mColumn += 3;
}

Ptr CQuotedPrintableEncoder::CopyResult() const
{
    if (mOutput.empty())
        return nullptr;
    Ptr copy = NewPtr(Size(mOutput.size() + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, mOutput.c_str(), mOutput.size() + 1);
    return copy;
}
