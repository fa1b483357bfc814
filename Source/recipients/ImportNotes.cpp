/*
 * Gathers what an import has to tell the user and turns each kind into one sentence; Text joins
 * the non-empty sentences, one per line, in a fixed order. Line lists keep every number but show
 * only the first twenty. Name samples keep only the first few names while still counting all of
 * them. The Add and Set calls are made during the import and the text calls after it; the text
 * calls only read the state.
 */
#include "ImportNotes.h"

#include "ByteDecoders.h"
#include "TextEncodingGuess.h"

#include <QStringList>

namespace {

// A long list is cut here: the log names every line.
constexpr size_t kNamedLines = 20;
// Enough names read in a guessed encoding to see whether they are right.
constexpr qsizetype kNamesShown = 3;
// Names whose reading is doubtful are all shown, up to so many (the log names each).
constexpr qsizetype kDoubtfulShown = 20;

// "4, 9, 12", or "4, 9, 12, … and 40 more".
QString LineList(const std::vector<qint64>& inLines)
{
    // Only the first kNamedLines numbers are formatted. For example, 25 lines give twenty numbers
    // followed by ", … and 5 more".
    QStringList numbers;
    for (size_t index = 0; index < inLines.size() && index < kNamedLines; ++index)
        numbers.append(QString::number(inLines[index]));
    QString list = numbers.join(QStringLiteral(", "));
    if (inLines.size() > kNamedLines)
        list += QStringLiteral(", … and %1 more").arg(inLines.size() - kNamedLines);
    return list;
}

} // namespace

void ImportNotes::AddLineWithoutRecipient(qint64 inLine)
{
    // Only the last number kept is compared, so a repeat is dropped only when it follows its twin,
    // which holds when lines arrive in file order. A line with two problems of this kind is listed
    // once.
    if (mLinesWithoutRecipient.empty() || mLinesWithoutRecipient.back() != inLine)
        mLinesWithoutRecipient.push_back(inLine);
}

QString ImportNotes::LinesWithoutRecipientText() const
{
    const size_t count = mLinesWithoutRecipient.size();
    if (count == 0)
        return {};
    if (count == 1)
        return QStringLiteral("1 line gave no recipient: line %1 — see the log").arg(mLinesWithoutRecipient.front());
    return QStringLiteral("%1 lines gave no recipient: lines %2 — see the log").arg(count).arg(LineList(mLinesWithoutRecipient));
}

void ImportNotes::AddNameAsRead(const QString& inName)
{
    // Names past the third are not kept. They only mark that the list goes on, so the sentence
    // ends with an ellipsis rather than a full stop.
    if (mNamesAsRead.size() < kNamesShown)
        mNamesAsRead.append(inName);
    else
        mMoreNames = true;
}

void ImportNotes::AddDoubtfulName(const QString& inName)
{
    // The count goes on past kDoubtfulShown, so the sentence can tell how many doubtful names were
    // left unshown.
    ++mDoubtfulCount;
    if (mDoubtfulNames.size() < kDoubtfulShown)
        mDoubtfulNames.append(inName);
}

QString ImportNotes::FileReadAs(const QString& inEncoding)
{
    return (TextEncodingGuess::IsEscapedEncodingName(inEncoding) ? QStringLiteral("The file was read as %1")
                                          : QStringLiteral("The file was not UTF-8 and was read as %1"))
        .arg(inEncoding);
}

QString ImportNotes::EncodingText() const
{
    if (mGuessedEncoding.isEmpty())
        return {};
    const size_t count = mSingleByteLines.size();
    // A whole-file guess whose name starts with "UTF-" is told as a missing byte-order mark and
    // ends here, with no names listed.
    if (count == 0 && mGuessedEncoding.startsWith(QLatin1String("UTF-")))
        return QStringLiteral("The file has no byte-order mark and was read as %1.").arg(mGuessedEncoding);
    QString text = count == 0 ? FileReadAs(mGuessedEncoding)
                   : count == 1
                       ? QStringLiteral("Line %1 was not UTF-8 and was read as %2").arg(mSingleByteLines.front()).arg(mGuessedEncoding)
                       : QStringLiteral("Lines %1 were not UTF-8 and were read as %2").arg(LineList(mSingleByteLines), mGuessedEncoding);
    // The names as read tell at once whether the encoding found is the one the file was written in;
    // those whose words read as no words come first.
    if (mNamesAsRead.isEmpty() && mDoubtfulNames.isEmpty())
        return text + QLatin1Char('.');
    // Doubtful names lead the list. ", …" replaces the full stop when names beyond the kept three
    // were given, or when doubtful names were dropped; for example, 25 doubtful names show 20 and
    // end with ", …".
    text += QStringLiteral(": ") + (mDoubtfulNames + mNamesAsRead).join(QStringLiteral(", ")) +
            (mMoreNames || mDoubtfulCount > mDoubtfulNames.size() ? QStringLiteral(", \u2026") : QStringLiteral("."));
    // A second line counts every doubtful name. The hint about the log appears only when some
    // doubtful names were not shown.
    if (mDoubtfulCount > 0)
        text += QStringLiteral("\n%1 may not read as written (the bytes allow other readings): check %2%3.")
                    .arg(mDoubtfulCount == 1 ? QStringLiteral("1 name") : QStringLiteral("%1 names").arg(mDoubtfulCount),
                         mDoubtfulCount == 1 ? QStringLiteral("it") : QStringLiteral("them"),
                         mDoubtfulCount > mDoubtfulNames.size() ? QStringLiteral(" (the log names each)") : QString());
    return text;
}

QString ImportNotes::NulsText() const
{
    if (mNuls == 0)
        return {};
    const QString bytes = mNuls == 1 ? QStringLiteral("1 NUL byte") : QStringLiteral("%1 NUL bytes").arg(mNuls);
    // The lines of the first few NULs are known (RecipientTextReader::NulLines).
    constexpr qint64 kLocated = 5;
    const QString first = mNuls > kLocated ? QStringLiteral("the first ") : QString();
    const QString where = mNulLines.empty()        ? QString()
                          : mNulLines.size() == 1 ? QStringLiteral(" (%1on line %2)").arg(first).arg(mNulLines.front())
                                                  : QStringLiteral(" (%1on lines %2)").arg(first, LineList(mNulLines));
    // The verb agrees with the count: "it was" for one NUL, "they were" for more.
    return QStringLiteral("The file held %1%2: %3 left out.").arg(bytes, where, mNuls == 1 ? "it was" : "they were");
}

QString ImportNotes::Text() const
{
    QStringList sentences;
    // The sentences appear in this order, with a stopped import first. An empty sentence means
    // nothing of its kind, and it is skipped so that no blank line appears.
    for (const QString& sentence : {StoppedText(), LinesWithoutRecipientText(), AddressesLeftOutText(), PeopleWithoutNameText(),
                                    EncodingText(), UnreadableNamesText(), CutNamesText(),
                                    DuplicatesText(), NulsText()}) {
        if (!sentence.isEmpty())
            sentences.append(sentence);
    }
    return sentences.join(QLatin1Char('\n'));
}

void ImportNotes::AddLineWithAddressLeftOut(qint64 inLine)
{
    // Same rule as AddLineWithoutRecipient: only a number that repeats the one just added is
    // dropped.
    if (mLinesWithAddressLeftOut.empty() || mLinesWithAddressLeftOut.back() != inLine)
        mLinesWithAddressLeftOut.push_back(inLine);
}

void ImportNotes::SetPeopleWithoutName(qint64 inCount, const QStringList& inColumns, const QString& inWhich)
{
    // Each call replaces the earlier count, columns and wording rather than adding to them.
    mPeopleWithoutName = inCount;
    mUnreadColumns = inColumns;
    mWithoutWhich = inWhich;
}

void ImportNotes::NamedPeople::Add(qint64 inLine, const QString& inName)
{
    ++count;
    // Every person is counted, but only the first three get an entry of the form "name (line n)",
    // written through ShownName.
    if (shown.size() < kNamesShown)
        shown.append(QStringLiteral("%1 (line %2)").arg(ShownName(inName)).arg(inLine));
}

QString ImportNotes::NamedPeople::List() const
{
    QString list = shown.join(QStringLiteral(", "));
    // The people beyond the shown entries become the tail. For example, 7 people give three
    // entries and ", … and 4 more".
    if (count > shown.size())
        list += QStringLiteral(", … and %1 more").arg(count - shown.size());
    return list;
}

void ImportNotes::AddUnreadableName(qint64 inLine, const QString& inName)
{
    mUnreadable.Add(inLine, inName);
}

void ImportNotes::AddCutName(qint64 inLine, const QString& inName, const QString& inWhich, qsizetype inKept)
{
    // Enough of a long name to know it by, and where it now ends.
    constexpr qsizetype kShownCharacters = 12;
    // A name over twelve characters keeps its first twelve plus an ellipsis. The whole entry then
    // goes through Add, so ShownName also writes out any unreadable characters in it as codes.
    const QString shown = inName.size() > kShownCharacters ? inName.left(kShownCharacters) + QStringLiteral("…") : inName;
    mCut.Add(inLine, QStringLiteral("%1: its %2 cut after %3 characters").arg(shown, inWhich).arg(inKept));
}

QString ImportNotes::ShownName(const QString& inName)
{
    QString shown;
    // The loop works on code points rather than UTF-16 units, so a character outside the Basic
    // Multilingual Plane is tested and written whole. Its hex code is upper-cased and padded to at
    // least four digits.
    for (const char32_t character : inName.toUcs4()) {
        if (IsUnreadableCharacter(character))
            shown += QStringLiteral("[U+%1]").arg(QString::number(uint(character), 16).toUpper().rightJustified(4, u'0'));
        else
            shown += QString::fromUcs4(&character, 1);
    }
    return shown;
}

QString ImportNotes::UnreadableNamesText() const
{
    if (mUnreadable.count == 0)
        return {};
    // One name takes "holds" and several take "hold". The list shows the first three entries and
    // counts the rest.
    return QStringLiteral("%1 a character the file's encoding could not read (shown as its code), and will be sent so: %2.")
        .arg(mUnreadable.count == 1 ? QStringLiteral("1 name holds") : QStringLiteral("%1 names hold").arg(mUnreadable.count),
             mUnreadable.List());
}

QString ImportNotes::CutNamesText() const
{
    if (mCut.count == 0)
        return {};
    return QStringLiteral("%1 longer than the 255 bytes a recipient's name holds, and cut: %2.")
        .arg(mCut.count == 1 ? QStringLiteral("1 name was") : QStringLiteral("%1 names were").arg(mCut.count), mCut.List());
}

QString ImportNotes::DuplicatesText() const
{
    if (mDuplicatesLeftOut == 0)
        return {};
    return QStringLiteral("Eliminate Duplicates left out %1 whose address was listed already.")
        .arg(mDuplicatesLeftOut == 1 ? QStringLiteral("1 person") : QStringLiteral("%1 people").arg(mDuplicatesLeftOut));
}

QString ImportNotes::StoppedText() const
{
    if (!mStopped)
        return {};
    // mDone and mTotal count only lines with an address, not every line of the file.
    return QStringLiteral("The import was stopped: %1 of the file's %2 lines with an address were read, and the list holds "
                          "only their people.")
        .arg(mDone)
        .arg(mTotal);
}

QString ImportNotes::AddressesLeftOutText() const
{
    const size_t count = mLinesWithAddressLeftOut.size();
    if (count == 0)
        return {};
    // A single line gets the singular wording. Two or more go through LineList, which is capped at
    // twenty numbers.
    if (count == 1)
        return QStringLiteral("Line %1 held an address that cannot be sent to: it was left out — see the log")
            .arg(mLinesWithAddressLeftOut.front());
    return QStringLiteral("Lines %1 held addresses that cannot be sent to: they were left out — see the log")
        .arg(LineList(mLinesWithAddressLeftOut));
}

QString ImportNotes::PeopleWithoutNameText() const
{
    if (mPeopleWithoutName == 0)
        return {};
    // A few of the columns, enough to recognise the file's names among them.
    constexpr qsizetype kShownColumns = 5;
    // Only the first five column names are joined; a sixth or further column adds ", …".
    QString columns = mUnreadColumns.mid(0, kShownColumns).join(QStringLiteral(", "));
    if (mUnreadColumns.size() > kShownColumns)
        columns += QStringLiteral(", …");
    const QString people = mPeopleWithoutName == 1 ? QStringLiteral("1 person was") : QStringLiteral("%1 people were").arg(mPeopleWithoutName);
    // For a missing name the sentence says "read as a name". For a first or last name alone it
    // says "read as one", which avoids repeating inWhich.
    if (mWithoutWhich == QLatin1String("a name")) {
        if (columns.isEmpty())
            return QStringLiteral("%1 listed without a name: no column of the file was read as a name.").arg(people);
        return QStringLiteral("%1 listed without a name: no column of the file (%2) was read as a name.").arg(people, columns);
    }
    // When no columns are known, the parenthesis is left out rather than shown empty.
    if (columns.isEmpty())
        return QStringLiteral("%1 listed without %2: no column of the file was read as one.").arg(people, mWithoutWhich);
    return QStringLiteral("%1 listed without %2: no column of the file (%3) was read as one.").arg(people, mWithoutWhich, columns);
}
