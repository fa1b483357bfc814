/*
 * Stores and fetches text preferences by CString256 key in the application domain, optionally
 * trying the any-user domain first. Reads return an owned UTF-8 copy, or null when there is no
 * text value. PreferenceChanges gathers key–value pairs and writes them with one SetValues call.
 * The file also holds Pascal and C string converters and the bundle identifier lookup.
 */
#include "Preferences.h"

#include "CFBundle.h"
#include "CFPreferenceDomain.h"
#include "CFStringBytes.h"
#include "TextHelpers.h"

#include <cstring>

namespace {

QString KeyText(const CString256& key)
{
    // Only Length() bytes of the key buffer are used, not a NUL-terminated scan.
    return CFStringFromBytes(QByteArrayView(key.text, qsizetype(key.Length())));
}

// A text value of the domain; null for a missing key and for any value that is not text.
CFPropertyList CopyText(const CFPreferenceDomain& domain, const QString& key)
{
    const CFPropertyList value = domain.CopyValue(key);
    return value.IsString() ? value : CFPropertyList();
}

// The stored form of a text value; null (removes the key) for a null value.
CFPropertyList StoredText(const char* value)
{
    if (!value)
        return CFPropertyList();
    return CFPropertyList(CFStringFromBytes(QByteArrayView(value, qsizetype(std::strlen(value)))));
}

std::unique_ptr<char[]> NewCString(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // One extra byte holds the terminating NUL, so an empty text gives a one-byte "" array.
    auto copy = std::make_unique<char[]>(size_t(bytes.size()) + 1);
    std::memcpy(copy.get(), bytes.constData(), size_t(bytes.size()));
    copy[size_t(bytes.size())] = 0;
    return copy;
}

} // namespace

std::unique_ptr<char[]> GetPreference(const CString256& key, UInt8 anyUser)
{
    const QString keyText = KeyText(key);
    CFPropertyList value;
    // A text value in the any-user domain wins; when there is none, the application domain is
    // tried next.
    if (anyUser)
        value = CopyText(CFPreferenceDomain::AnyUserApplication(), keyText);
    if (value.IsNull())
        value = CopyText(CFPreferenceDomain::Application(), keyText);
    if (value.IsNull())
        return nullptr;
    return NewCString(value.ToString());
}

std::unique_ptr<char[]> GetPreferenceValue(const CString256& key, UInt8 anyUser)
{
    return GetPreference(key, anyUser);
}

OSStatus SetPreference(const char* value, const CString256& key, UInt8 anyUser)
{
    const QString keyText = KeyText(key);
    const CFPropertyList stored = StoredText(value);
    // When the any-user write fails, its error is dropped and the application domain's result is
    // returned instead.
    if (anyUser && CFPreferenceDomain::AnyUserApplication().SetValue(keyText, stored) == noErr)
        return noErr;
    return CFPreferenceDomain::Application().SetValue(keyText, stored);
}

OSStatus SetPreferenceValue(const char* value, const CString256& key, UInt8 anyUser)
{
    if (!value)
        return paramErr;
    return SetPreference(value, key, anyUser);
}

void PreferenceChanges::Set(const CString256& key, const char* value)
{
    mChanges.insert(KeyText(key), StoredText(value));
}

OSStatus PreferenceChanges::Write() const
{
    // All gathered changes go to the store in one call, and Write can be repeated because mChanges
    // is not cleared.
    return CFPreferenceDomain::Application().SetValues(mChanges);
}

void PStringToCString(ConstStr255Param pascal, char* buffer)
{
    // A null source gives an empty string. The length byte is at most 255, so buffer needs 256
    // bytes.
    const size_t length = pascal ? pascal[0] : 0;
    if (length)
        std::memmove(buffer, pascal + 1, length);
    buffer[length] = 0;
}

void CStringToPString(const char* source, StringPtr pascal)
{
    char text[256];
    // CopyCut limits the text to 255 bytes, so the length fits the single length byte at
    // pascal[0].
    const size_t length = CopyCut(text, source, source ? std::strlen(source) : 0, 255);
    std::memcpy(pascal + 1, text, length);
    pascal[0] = static_cast<unsigned char>(length);
}

QString GetBundleIdentifier()
{
    const QString identifier = CFBundle::Main().Identifier();
    // An empty identifier becomes a null QString, so callers can test it with isNull.
    return identifier.isEmpty() ? QString() : identifier;
}
