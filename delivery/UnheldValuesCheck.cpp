/*
 * Finds, before a run, which merged values and side-text characters a message's non-Unicode parts
 * cannot hold. The constructor gathers each tagged part's tag names once and checks the preamble
 * and epilogue directly. Check then resolves one recipient's tags with an unheld list attached to
 * the context and files the characters under that person. Title, Explanation and LogLines turn
 * what was gathered into texts.
 */
#include "UnheldValuesCheck.h"

#include "CharsetConversion.h"
#include "MergeFieldValues.h"
#include "MergeTagExpansion.h"
#include "MessageSourceParts.h"

namespace {

// Each item is searched for before it is added, so the list keeps the order first met, with no
// repeats.
void AddOnce(QStringList& ioList, const QStringList& inMore)
{
    for (const QString& item : inMore) {
        if (!ioList.contains(item))
            ioList.append(item);
    }
}

QByteArray BytesOf(const CText& inText)
{
    return QByteArray(inText.buffer ? inText.buffer : "", inText.length);
}

} // namespace

UnheldValuesCheck::UnheldValuesCheck(const MessageCharsets& inSets, const CText* inBody, const CText& inPlainText,
                                     const CText& inPreamble, const CText& inEpilogue)
    : mSets(inSets)
{
    // Only parts in a non-Unicode set with at least one tag are kept, since only their merged
    // values can fail to fit.
    const auto addPart = [this](const CText& inText, const QString& inCharset) {
        if (IsUnicodeCharset(inCharset) || inText.length == 0)
            return;
        const QList<QByteArray> tags = TagNamesIn(inText, "{", "}");
        if (!tags.isEmpty())
            mParts.push_back({inCharset, tags});
    };
    // A whole non-Unicode source is split into its text parts, each checked in its own set;
    // otherwise the body is one part in the body's target set.
    if (inBody && inSets.wholeSource && !inSets.unicode) {
        for (const SourceTextPart& part : SourceTextParts(std::string_view(inBody->buffer ? inBody->buffer : "",
                                                                           size_t(inBody->length))))
            addPart(part.text, part.charset);
    } else if (inBody) {
        addPart(*inBody, inSets.bodyTarget);
    }
    addPart(inPlainText, inSets.plainTarget);
    // A side text's tags are kept like a body part's. A side text that transcodes whole into the
    // body's set adds nothing more; otherwise its unheld characters are recorded once each, and
    // nothing is recorded if it cannot be decoded.
    for (const CText* side : {&inPreamble, &inEpilogue}) {
        addPart(*side, inSets.bodyTarget);
        const QByteArray bytes = BytesOf(*side);
        if (TranscodeCharset(bytes, inSets.chosen, inSets.bodyTarget))
            continue;
        if (const std::optional<QString> text = DecodeFromCharset(bytes, inSets.chosen))
            AddOnce(mSideText, UnheldCharacters(*text, inSets.bodyTarget));
    }
}

bool UnheldValuesCheck::Needed() const
{
    return !mParts.empty();
}

void UnheldValuesCheck::Check(const MergeFieldContext& inContext, const QString& inShown)
{
    QStringList unheld;
    // The context is copied so the caller's keeps no pointer to this local list; the resolved
    // values themselves are thrown away.
    MergeFieldContext context = inContext;
    context.unheld = &unheld;
    CText value;
    for (const Part& part : mParts) {
        context.partCharset = part.charset;
        for (const QByteArray& tag : part.tags) {
            if (IsScriptFileTag(tag))
                continue;
            ResolveMergeTag(1, context, tag, value);
            EncodeMergedValue(context, value);
        }
    }
    if (unheld.isEmpty())
        return;
    // A person shown twice stays one entry, with their new characters added once each.
    for (Person& person : mPeople) {
        if (person.shown == inShown) {
            AddOnce(person.characters, unheld);
            return;
        }
    }
    mPeople.push_back({inShown, unheld});
}

QString UnheldValuesCheck::Title() const
{
    const QString sets = CharsetsNamed(mSets);
    if (!mSideText.isEmpty())
        return QStringLiteral("The preamble or epilogue can not be written in %1.").arg(sets);
    return mPeople.size() == 1
               ? QStringLiteral("The message to 1 recipient holds characters %1 can not hold.").arg(sets)
               : QStringLiteral("The messages to %1 recipients hold characters %2 can not hold.")
                     .arg(mPeople.size())
                     .arg(sets);
}

// With 10 people and 8 shown, eight are named and then "…and 2 more"; with 8 or fewer, all are
// named and no tail follows.
QString UnheldValuesCheck::Explanation(int inShown) const
{
    QString text = QStringLiteral("Please try another encoding, such as Unicode. ");
    text += mSideText.isEmpty()
                ? QStringLiteral("Click OK to send these messages in Unicode (UTF-8) and the others in %1, or "
                                 "Cancel to send nothing.")
                      .arg(CharsetsNamed(mSets))
                : QStringLiteral("Click OK to send every message in Unicode (UTF-8), or Cancel to send nothing.");
    text += QStringLiteral("\n");
    if (!mSideText.isEmpty())
        text += QStringLiteral("\nPreamble or epilogue: %1").arg(mSideText.join(QLatin1Char(' ')));
    int listed = 0;
    for (const Person& person : mPeople) {
        if (listed++ == inShown) {
            text += QStringLiteral("\n…and %1 more (see the log).").arg(qsizetype(mPeople.size()) - inShown);
            break;
        }
        text += QStringLiteral("\n%1: %2").arg(person.shown, person.characters.join(QLatin1Char(' ')));
    }
    return text;
}

QStringList UnheldValuesCheck::LogLines() const
{
    QStringList lines;
    const QString sets = CharsetsNamed(mSets);
    if (!mSideText.isEmpty())
        lines << QStringLiteral("%1 can not hold the preamble's or epilogue's %2.")
                     .arg(sets, mSideText.join(QLatin1Char(' ')));
    for (const Person& person : mPeople)
        lines << QStringLiteral("%1 can not hold %2 of %3.")
                     .arg(sets, person.characters.join(QLatin1Char(' ')), person.shown);
    return lines;
}
