// MergeFieldValues: the values of the merge fields for a message's context, the table the
// program's start-up installs (InstallMergeFieldValues) and the whole expansion step of a text:
// tags, script blocks, then the tracking image. Nothing here reads a window: the context holds
// what the tags read. GUI thread or cooperative threads.
#pragma once

#include "MacTypes.h"
#include "MergeFieldContext.h"
#include "MergeFieldRegistry.h"

#include <QByteArray>

class CText;

// The value functions by field name, and how many.
extern const MergeFieldBinding kMergeFieldBindings[];
extern const size_t kMergeFieldBindingCount;

// Installs kMergeFieldBindings; before the environment is built. Without it every merge tag
// stays as typed.
void InstallMergeFieldValues();

// One tag's value (emptied first): a script file, a registered field, or a label form (Email=,
// Phone=, RelatedNames=, Date= for address cards; ImportFileTag= for imported recipients).
// True for a script file or a registered field; a label form answers false (its value, when
// not empty, still replaces the tag).
bool ResolveMergeTag(UInt8 flag, const MergeFieldContext& context, const QByteArray& name, CText& out);

// The one place a merged value (a tag's, a script's answer) meets the text it lands in: its
// UTF-8 bytes become the bytes of the context's part encoding. A value that encoding cannot
// hold stays UTF-8 and its unheld characters are told to context.unheld. ASCII values and
// UTF-8 parts are left as they are.
void EncodeMergedValue(const MergeFieldContext& context, CText& ioValue);

// True for a tag naming a script file (".as", ".script", ".applescript"): its value is known
// only by running it.
bool IsScriptFileTag(const QByteArray& name);

// Tags and script blocks, for a header or a plain text: never a tracking image. Every value
// goes in through EncodeMergedValue.
void ExpandPlainMergeTags(const MergeFieldContext& context, CText& ioText);
// The same for an HTML text, then the tracking image before its "</body>" when the context has
// the monitor's address. A person's data is text there: each value is written as it must stand
// where its tag stands (FitTextToMarkup: between tags, in an attribute, in a link, in a
// script), so the reader sees the value itself. The values meant as markup (the message
// source's whole text, a script's answer) go in as they are.
void ExpandMergeTags(const MergeFieldContext& context, CText& ioText);
// True for a tag whose value is markup of the user's own: Content, a script file.
bool IsMarkupTag(const QByteArray& name);
