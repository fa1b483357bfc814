/*
 * Draws the progress sheet's bundled icon, converts and compares QuickDraw rectangles, and picks
 * AppleScript sources for the first running web browser. The browser choice walks a fixed table of
 * signatures in order. It asks one shared, replaceable process lookup whether each one is running.
 * When no lookup is installed, that check falls back to the process-manager signature search.
 * SetProcessLookup hands back the lookup it replaced, so a caller that installs its own can put
 * the earlier one back.
 */
#include "WindowUtilities.h"

#include "AppleEventHelpers.h"
#include "CText.h"
#include "ControlValues.h"
#include "UserPane.h"

#include <QIcon>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <utility>

namespace {

// A function-local static, built on first use, so that FindProcess and SetProcessLookup read and
// write the same object whatever the order of static initialisation.
ProcessLookup& CurrentLookup()
{
    static ProcessLookup lookup;
    return lookup;
}

// A std::function tests true only when it holds a target, so an empty lookup falls through to a
// search for an application ('APPL') process; the serial number found is thrown away and only the
// error is returned.
OSErr FindProcess(OSType inSignature)
{
    if (CurrentLookup())
        return CurrentLookup()(inSignature);
    ProcessSerialNumber process;
    return MoreProcFindProcessBySignature(inSignature, 'APPL', &process);
}

// One row per browser: the signature checked against running processes, then the two AppleScript
// sources handed to the caller unchanged.
struct BrowserScripts {
    OSType signature;
    const char* urlScript;
    const char* titleScript;
};

// In the order tried; lines are joined by a carriage return.
constexpr BrowserScripts kBrowsers[] = {
    {'sfri', "tell application \"Safari\"\r\tURL of first document\rend tell",
     "tell application \"Safari\"\r\tname of first document\rend tell"},
    {'MOZB',
     "tell application \"Firefox\" to activate\rtell application \"System Events\"\r\tkeystroke \"l\" using "
     "{command down}\r\tkeystroke \"c\" using {command down}\rend tell\rdelay 0.5\ractivate\rthe clipboard",
     "tell application \"Firefox\"\r\tname of first window\rend tell"},
    {'OWEB',
     "tell application \"OmniWeb\"\r\tset theWindow to (front window)\r\tdo script \"location.href\" window "
     "theWindow\rend tell",
     "tell application \"OmniWeb\"\r\tset theWindow to (front window)\r\tdo script \"document.title\" window "
     "theWindow\rend tell"},
    {'MSIE', "tell application \"Internet Explorer\"\r\tdo script \"location.href\"\rend tell",
     "tell application \"Internet Explorer\"\r\tdo script \"document.title\"\rend tell"},
    {'MOZC', "tell application \"Camino\"\r\tURL of current tab of front browser window\rend tell",
     "tell application \"Camino\"\r\tname of front browser window\rend tell"},
    {'OPRA', "tell application \"Opera\"\r\treturn URL of front document as string\rend tell",
     "tell application \"Opera\"\r\tname of front window\rend tell"},
    {'FLKb',
     "tell application \"Flock\"\r\tset p to properties of front window as list\r\treturn item 3 of p\rend tell",
     "tell application \"Flock\"\r\tset p to properties of front window as list\r\treturn item 2 of p\rend tell"},
    // Reached only when Flock is not running.
    {'rimZ', "tell application \"Google Chrome\"\r\tget URL of active tab of first window\rend tell",
     "tell application \"Google Chrome\"\r\tname of window 1\rend tell"},
};

// The swap goes through the unsigned type so the sign bit moves like any other bit; 0x0102 becomes
// 0x0201.
SInt16 Swapped(SInt16 inValue) { return SInt16(qbswap(quint16(inValue))); }

} // namespace

// The icon is built from the resource path on every call; a null pane or a missing resource draws
// nothing.
void DrawIconUserPane(UserPane* inPane, QPainter& ioPainter)
{
    const QIcon icon(QStringLiteral(":/SimulateSend.png"));
    if (!inPane || icon.isNull())
        return;
    icon.paint(&ioPainter, inPane->rect(), Qt::AlignCenter);
}

// A null pointer is ignored; swapping twice gives back the original rectangle.
void SwapRectBytes(Rect* ioRect)
{
    if (!ioRect)
        return;
    ioRect->top = Swapped(ioRect->top);
    ioRect->left = Swapped(ioRect->left);
    ioRect->bottom = Swapped(ioRect->bottom);
    ioRect->right = Swapped(ioRect->right);
}

// Works out the shared width and height (smaller right minus larger left, smaller bottom minus
// larger top) and needs both to be positive. For {0,0,10,10} and {0,10,10,20} the smaller right
// and the larger left are both 10, so the test fails. A rectangle with right equal to left never
// overlaps anything.
Boolean RectsOverlap(const Rect& inA, const Rect& inB)
{
    return std::min(inA.right, inB.right) > std::max(inA.left, inB.left) &&
           std::min(inA.bottom, inB.bottom) > std::max(inA.top, inB.top);
}

// std::exchange moves the new lookup in and returns the old one in a single step.
ProcessLookup SetProcessLookup(ProcessLookup inLookup) { return std::exchange(CurrentLookup(), std::move(inLookup)); }

// Stops at the first running browser in table order, so an earlier row wins when several run.
// Otherwise the result is the last row's error, or procNotFound if the table were empty.
OSErr GetFrontBrowserScripts(CText& outTitleScript, CText& outURLScript)
{
    OSErr error = procNotFound;
    for (const BrowserScripts& browser : kBrowsers) {
        error = FindProcess(browser.signature);
        if (error != noErr)
            continue;
        outTitleScript.Assign(browser.titleScript);
        outURLScript.Assign(browser.urlScript);
        return noErr;
    }
    return error;
}
