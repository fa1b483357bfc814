// MergeFieldValues: the values of the merge fields for a mailing window's current recipient,
// the table main() installs (InstallMergeFieldProcs) and the window's whole expansion step:
// tags, script blocks, then the tracking image. GUI thread or cooperative threads.
#pragma once

#include "MacTypes.h"
#include "MergeFieldRegistry.h"
#include "MergeRecipient.h"

#include <QString>

// The value functions by field name, and how many.
extern const MergeFieldBinding kMergeFieldBindings[];
extern const size_t kMergeFieldBindingCount;

// Installs kMergeFieldBindings; before the environment is built.
void InstallMergeFieldValues();
