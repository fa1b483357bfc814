/*
 * Gives a TextPane a control-data handler, so callers get and set its text, selection, tab width
 * and flags through four-character tags. AttachTextPane installs two lambdas that forward to
 * GetPaneData and SetPaneData, and each of these switches on the tag. Fixed-size values must come
 * with exactly their size, while the UTF-8 text tags copy as much as fits. CreateTextPaneControl
 * makes a pane in a window, attaches it and shows it, and deletes it again if attaching fails.
 */
#include "TextPaneAttachment.h"

#include "ControlData.h"
#include "TextPane.h"

#include <cstring>

namespace {

template <class T>
bool SizeIs(Size inSize)
{
    // The size must be exact: a buffer that is larger is refused as well as one that is smaller.
    return inSize == Size(sizeof(T));
}

// The text's UTF-8 bytes, as many as fit without splitting a character.
OSErr CopyTextOut(const QString& inText, Size inBufferSize, void* outBuffer, Size* outActualSize)
{
    const QByteArray bytes = inText.toUtf8();
    // A negative buffer size counts as zero, so nothing is copied.
    qsizetype count = std::min<qsizetype>(qsizetype(std::max<Size>(inBufferSize, 0)), bytes.size());
    // Backs up while the first byte left out is a continuation byte (10xxxxxx). Example: "aé" is
    // 61 C3 A9. With a buffer of 2, count lands on A9 and drops to 1, so only "a" is copied and
    // the size reported is 1.
    while (count > 0 && count < bytes.size() && (static_cast<unsigned char>(bytes[count]) & 0xC0) == 0x80)
        --count;
    std::memcpy(outBuffer, bytes.constData(), size_t(count));
    if (outActualSize)
        *outActualSize = Size(count);
    return noErr;
}

template <class T>
OSErr CopyValueOut(const T& inValue, Size inBufferSize, void* outBuffer, Size* outActualSize)
{
    if (!SizeIs<T>(inBufferSize))
        return paramErr;
    std::memcpy(outBuffer, &inValue, sizeof(T));
    if (outActualSize)
        *outActualSize = Size(sizeof(T));
    return noErr;
}

template <class T>
OSErr ReadValue(Size inSize, const void* inData, T* outValue)
{
    if (!SizeIs<T>(inSize))
        return paramErr;
    std::memcpy(outValue, inData, sizeof(T));
    return noErr;
}

OSErr GetPaneData(TextPane* inPane, ResType inTag, Size inBufferSize, void* outBuffer, Size* outActualSize)
{
    switch (inTag) {
    // Hands out the TextPane pointer itself, so the buffer must be exactly pointer-sized.
    case 'txob': return CopyValueOut(inPane, inBufferSize, outBuffer, outActualSize);
    case 'tsel': {
        SInt32 range[2] = {};
        int start = 0;
        int end = 0;
        inPane->GetSelection(&start, &end);
        range[0] = start;
        range[1] = end;
        // The selection goes out as two SInt32 values, start then end, so the buffer must be
        // exactly 8 bytes.
        if (inBufferSize != Size(sizeof range))
            return paramErr;
        std::memcpy(outBuffer, range, sizeof range);
        if (outActualSize)
            *outActualSize = Size(sizeof range);
        return noErr;
    }
    case 'text': return CopyTextOut(inPane->toPlainText(), inBufferSize, outBuffer, outActualSize);
    case 'selc': return CopyTextOut(inPane->SelectedPlainText(), inBufferSize, outBuffer, outActualSize);
    case 'cfst':
    case 'selt': {
        // These tags exchange a whole QString. outBuffer must point at a constructed QString,
        // which is assigned to, not filled with raw bytes.
        if (!SizeIs<QString>(inBufferSize))
            return paramErr;
        *static_cast<QString*>(outBuffer) = inTag == 'cfst' ? inPane->toPlainText() : inPane->SelectedPlainText();
        if (outActualSize)
            *outActualSize = Size(sizeof(QString));
        return noErr;
    }
    case 'tabs': return CopyValueOut(SInt16(inPane->TabWidth()), inBufferSize, outBuffer, outActualSize);
    case 'fdrw': return CopyValueOut(Boolean(inPane->DrawsFocusRing()), inBufferSize, outBuffer, outActualSize);
    case 'ftab': return CopyValueOut(Boolean(inPane->TabNavigation()), inBufferSize, outBuffer, outActualSize);
    case 'rdpm': return CopyValueOut(Boolean(inPane->isReadOnly()), inBufferSize, outBuffer, outActualSize);
    default: return eventNotHandledErr;
    }
}

OSErr SetPaneData(TextPane* inPane, ResType inTag, Size inSize, const void* inData)
{
    // The text tags take inSize raw bytes and decode them as UTF-8; no size check applies here.
    const auto bytes = [&] { return QString::fromUtf8(static_cast<const char*>(inData), qsizetype(inSize)); };
    switch (inTag) {
    case 'tsel': {
        if (inSize != Size(2 * sizeof(SInt32)))
            return paramErr;
        SInt32 range[2] = {};
        std::memcpy(range, inData, sizeof range);
        inPane->SetSelection(range[0], range[1]);
        return noErr;
    }
    case 'text': inPane->setPlainText(bytes()); return noErr;
    case 'selc': inPane->ReplaceSelection(bytes()); return noErr;
    case 'cfst':
    case 'selt': {
        if (!SizeIs<QString>(inSize))
            return paramErr;
        // inData is read as a live QString object, the counterpart of the get side.
        const QString& text = *static_cast<const QString*>(inData);
        if (inTag == 'cfst')
            inPane->setPlainText(text);
        else
            inPane->ReplaceSelection(text);
        return noErr;
    }
    case 'tabs': {
        SInt16 width = 0;
        const OSErr error = ReadValue(inSize, inData, &width);
        if (error == noErr)
            inPane->SetTabWidth(width);
        return error;
    }
    case 'fdrw':
    case 'ftab':
    case 'rdpm': {
        Boolean flag = 0;
        // A flag is read as one Boolean byte, and any non-zero value counts as true.
        const OSErr error = ReadValue(inSize, inData, &flag);
        if (error != noErr)
            return error;
        if (inTag == 'fdrw')
            inPane->SetDrawsFocusRing(flag != 0);
        else if (inTag == 'ftab')
            inPane->SetTabNavigation(flag != 0);
        else
            inPane->setReadOnly(flag != 0);
        return noErr;
    }
    // Unknown tags are reported as not handled rather than as a size error.
    default: return eventNotHandledErr;
    }
}

} // namespace

OSStatus AttachTextPane(ControlRef inPane)
{
    auto* pane = qobject_cast<TextPane*>(inPane);
    if (!pane)
        return paramErr;
    ControlDataHandler handler;
    // Both lambdas capture the raw pane pointer and forward every call to the switch functions
    // above.
    handler.get = [pane](ResType inTag, Size inBufferSize, void* outBuffer, Size* outActualSize) {
        return GetPaneData(pane, inTag, inBufferSize, outBuffer, outActualSize);
    };
    handler.set = [pane](ResType inTag, Size inSize, const void* inData) {
        return SetPaneData(pane, inTag, inSize, inData);
    };
    SetControlDataHandler(pane, std::move(handler));
    return noErr;
}

OSStatus CreateTextPaneControl(WindowRef inWindow, const QRect& inBounds, ControlRef* outPane)
{
    // A null window or out pointer answers paramErr before any pane is made.
    if (!inWindow || !outPane)
        return paramErr;
    auto* pane = new TextPane(inWindow);
    pane->setGeometry(inBounds);
    const OSStatus error = AttachTextPane(pane);
    // On failure the new pane is deleted and outPane is left untouched.
    if (error != noErr) {
        delete pane;
        return error;
    }
    // The pane is shown and handed out only after attaching succeeds.
    pane->show();
    *outPane = pane;
    return noErr;
}
