/*
 * Applies a preference change to option controls in every window of gWindowList.
 */
#include "OptionControlsInAllWindows.h"

#include "CBrevantoWindow.h"
#include "ControlValues.h"

#include <functional>

namespace {

void ForEachWindow(const std::function<void(CBrevantoWindow*)>& inCall)
{
    // Rewind first, because the list keeps its own position; the loop ends when Next returns null.
    gWindowList.Rewind();
    while (CBrevantoWindow** window = gWindowList.Next())
        inCall(*window);
}

} // namespace

void ShowControlInAllWindows(Boolean inShow)
{
    ForEachWindow([inShow](CBrevantoWindow* inWindow) {
        SetControlVisibility(inWindow->Control(ControlRole::CharsetPopup), inShow, true);
    });
}

void HideControlInAllWindows(Boolean inShow)
{
    ForEachWindow([inShow](CBrevantoWindow* inWindow) {
        // inShow true shows the priority popup and its label, and false hides them.
        SetControlVisibility(inWindow->Control(ControlRole::PriorityPopup), inShow, true);
        SetControlVisibility(inWindow->Control(ControlRole::PriorityLabel), inShow, true);
    });
}
