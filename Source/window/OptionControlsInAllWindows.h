// Showing or hiding option controls in every open mailing window, as the preferences change
// them. GUI thread only; nothing throws.
#pragma once

#include "MacTypes.h"

// The charset popup of every open mailing window.
void ShowControlInAllWindows(Boolean inShow);
// Both priority controls of every open mailing window.
void HideControlInAllWindows(Boolean inShow);
