#include "CFileImporterThread.h"

#include "AddressBookAccess.h"
#include "NameLetters.h"
#include "CBrevantoWindow.h"
#include "CEnvironment.h"
#include "ControlValues.h"
#include "Events.h"
#include "ImportFileMatch.h"
#include "ImportNotes.h"
#include "ImportMessage.h"
#include "ByteDecoders.h"
#include "Person.h"
#include "RecipientTextParser.h"
#include "SendFlagsByPerson.h"
#include "RecipientTextReader.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <chrono>
#include <limits>
#include <utility>

std::atomic<bool> CFileImporterThread::sCancel{false};

namespace {
constexpr SInt32 kProgressSteps = 1000;
// The window gets its turn this often: it answers at once to the eye, and a long import is not
// spent going round the event loop (one turn costs as much as importing dozens of lines).
constexpr auto kYieldInterval = std::chrono::milliseconds(10);
// Redrawing the bar and caption costs more than importing hundreds of lines, and nobody reads
// a count that changes faster than this.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

QByteArrayView Bytes(std::string_view inText)
{
    return QByteArrayView(inText.data(), qsizetype(inText.size()));
}
} // namespace

CFileImporterThread::CFileImporterThread(CBrevantoWindow* inWindow, const QString& inPath, bool inAddToGroup,
                                         bool inReplace)
    : mWindow(inWindow)
    , mPath(inPath)
    , mAddToGroup(inAddToGroup)
    , mReplace(inReplace)
{
    sCancel.store(false);
    mWindow->mImporting = true;
    mWindow->SelectRecipientsTab(2);
    mWindow->mRecipientsTab = 2;
}

void* CFileImporterThread::Run()
{
    // Cleared by every way out of Run, a stop's exception too.
    const auto done = qScopeGuard([this] { mWindow->mImporting = false; });
    mWindow->ShowImportPanel(true);
    SetControlTitleWithCFString(mWindow->Control(ControlRole::ImportStatusCaption), QStringLiteral("Pre-processing..."));
    CheckStop();
    const std::optional<ImportFileMatch::Stamp> before = ImportFileMatch::StampOf(mPath);
    mEliminateDuplicates = GetEliminateDuplicates();
    QFile file(mPath);
    // Between pieces of a long file the window gets its turn, and a stop its chance.
    RecipientTextReader reader(file, [this] { CheckStop(); });
    RecipientTextParser parser;
    std::optional<ImportMessage> refusal;
    if (file.open(QIODevice::ReadOnly) && parser.Survey(reader)) {
        const auto total = SInt32(std::min<qint64>(parser.AddressLineCount(), std::numeric_limits<SInt32>::max()));
        // Nothing in it can be a recipient: the list stays as it was.
        refusal = SurveyRefusal(reader, parser);
        if (!refusal && !sCancel.load()) {
            // Everyone keeps their own tick, the list read again or added to.
            const SendFlagsByPerson ticks = SendFlagsByPerson::Of(mWindow->mImported, mWindow->mImportSendFlags);
            const auto giveTicksBack = qScopeGuard([&] { mWindow->mImportSendFlags = ticks.For(mWindow->mImported); });
            RecipientFields::Expect(file.size());
            const QString problem = ImportIntoGroup(reader, parser, total);
            if (!sCancel.load() && !problem.isEmpty())
                refusal = FileWithoutAddresses(problem, parser.Separator());
            // Only a list the file gives whole may be read from it again when its document opens.
            if (!sCancel.load() && problem.isEmpty() && mReplace)
                mWindow->mImportFileMatch.Record(mPath, before, mWindow->mImported, mEliminateDuplicates);
            mNotes.SetEncoding(reader.GuessedEncoding(), reader.SingleByteLines());
            mNotes.SetNuls(reader.Nuls(), reader.NulLines());
        }
    } else {
        refusal = CouldNotOpen();
    }
    mWindow->ShowImportPanel(false);
    mWindow->UpdateImportSourceText();
    if (mAddToGroup)
        mWindow->RefreshFromAddressBook();
    if (refusal) {
        mWindow->RefreshImportedRecipients();
        mWindow->RefuseImport(*refusal);
    } else {
        mWindow->ShowImportedRecipients(NotesMessage());
    }
    return nullptr;
}

std::optional<ImportMessage> CFileImporterThread::TextFileRefusal(const QString& inPath)
{
    QFile file(inPath);
    RecipientTextReader reader(file);
    RecipientTextParser parser;
    if (!file.open(QIODevice::ReadOnly) || !parser.Survey(reader))
        return CouldNotOpen();
    if (std::optional<ImportMessage> refusal = SurveyRefusal(reader, parser))
        return refusal;
    // The import's own walk, to the first line that gives a person.
    QString firstProblem;
    bool found = false;
    if (!parser.Walk(reader, [&](RecipientTextParser::LineOutcome& ioOutcome) {
            found = !ioOutcome.people.empty();
            if (firstProblem.isEmpty() && ioOutcome.counted)
                firstProblem = ioOutcome.problem;
            return !found;
        }))
        return CouldNotOpen();
    if (found)
        return std::nullopt;
    return FileWithoutAddresses(firstProblem, parser.Separator());
}

// Why the surveyed file gives nobody before a line of it is read as a person's: it is no text
// (or only blanks), an LDIF export, or holds no line with "@".
std::optional<ImportMessage> CFileImporterThread::SurveyRefusal(const RecipientTextReader& inReader,
                                                                 const RecipientTextParser& inParser)
{
    if (std::optional<ImportMessage> noText = NoTextRefusal(inReader))
        return noText;
    if (inParser.IsLdif())
        return ImportMessage::NobodyWithAddress(QStringLiteral(
            "It is an LDIF address-book export: the import reads CSV, tab-separated text and vCard."));
    if (inParser.AddressLineCount() > 0)
        return std::nullopt;
    // Blank lines were split into no fields worth naming.
    if (!inParser.HasTextLine())
        return ImportMessage::NobodyWithAddress(inParser.FirstLineProblem().isEmpty() ? QStringLiteral("The file holds no text.")
                                                                                      : inParser.FirstLineProblem());
    return FileWithoutAddresses(inParser.FirstLineProblem(), inParser.Separator());
}

// A file that holds no text is told what it holds instead: control characters and NULs (a
// picture, an archive), or nothing but blanks and line ends. None for a file of text.
std::optional<ImportMessage> CFileImporterThread::NoTextRefusal(const RecipientTextReader& inReader)
{
    if (!inReader.IsText()) {
        QStringList held;
        if (inReader.ControlCharacters() > 0)
            held.append(QStringLiteral("%1 control characters that no text holds").arg(inReader.ControlCharacters()));
        if (inReader.Nuls() > 0) {
            const std::vector<qint64>& lines = inReader.NulLines();
            held.append(QStringLiteral("%1 NUL bytes").arg(inReader.Nuls()) +
                        (lines.empty() ? QString() : QStringLiteral(" (the first on line %1)").arg(lines.front())));
        }
        return ImportMessage::NotText(QStringLiteral("Its %1 bytes hold %2").arg(inReader.Bytes()).arg(held.join(QStringLiteral(" and "))));
    }
    if (inReader.HoldsText())
        return std::nullopt;
    return ImportMessage::NobodyWithAddress(
        inReader.Bytes() == 0 ? QStringLiteral("The file holds no text.")
                              : QStringLiteral("The file holds no text: its %1 bytes are blanks and line ends.").arg(inReader.Bytes()));
}

ImportMessage CFileImporterThread::CouldNotOpen()
{
    return ImportMessage::CouldNotOpen(QStringLiteral("Make sure that the file is not open in another application."));
}

// A file none of whose lines gave a recipient was most likely read wrongly (another separator,
// a header naming no e-mail column): the user is told how it was read.
ImportMessage CFileImporterThread::FileWithoutAddresses(const QString& inProblem, QChar inSeparator)
{
    const QString separator = inSeparator == QLatin1Char('\t')   ? QStringLiteral("tabs")
                              : inSeparator == QLatin1Char(';') ? QStringLiteral("semicolons")
                                                                : QStringLiteral("commas");
    return ImportMessage::NobodyWithAddress(
        QStringLiteral("%1 (its fields were read as separated by %2)")
            .arg(inProblem.isEmpty() ? QStringLiteral("The file holds no text.") : inProblem, separator));
}

// The lines that gave nobody or were read as Windows-1252 are told once the import has ended,
// never only in the log.
ImportMessage CFileImporterThread::NotesMessage() const
{
    if (mNotes.IsEmpty())
        return {};
    if (mNotes.IsStopped())
        return {QStringLiteral("The import was stopped before the end of the file."), mNotes.Text()};
    return {QStringLiteral("Not every line of the file was read as it stands."), mNotes.Text()};
}

// With add-to-group, a new address book group named after the file receives everyone imported
// (none when a group of that name exists). The people are saved also when the import is stopped.
// The first line's problem when no line gave a recipient; empty otherwise.
QString CFileImporterThread::ImportIntoGroup(RecipientTextReader& ioReader, const RecipientTextParser& inParser,
                                             SInt32 inTotal)
{
    if (!mAddToGroup)
        return Import(ioReader, inParser, inTotal, nullptr);
    const CBrevantoWindow::AddressBookHold hold;
    ContactsRecord* group = CreateAddressBookGroup(QFileInfo(mPath).fileName());
    QString problem;
    try {
        problem = Import(ioReader, inParser, inTotal, group);
    } catch (...) {
        SaveGroup(group);
        throw;
    }
    SaveGroup(group);
    return problem;
}

void CFileImporterThread::SaveGroup(const ContactsRecord* inGroup)
{
    if (inGroup && !SaveAddressBook() && gEnvironment)
        gEnvironment->LogLine("The imported people could not be saved in the address book.");
}

QString CFileImporterThread::Import(RecipientTextReader& ioReader, const RecipientTextParser& inParser, SInt32 inTotal,
                                    const ContactsRecord* inGroup)
{
    ControlRef bar = mWindow->Control(ControlRole::ImportProgressBar);
    SetControl32BitMinimum(bar, 0);
    SetControl32BitMaximum(bar, kProgressSteps);
    SetControl32BitValue(bar, 0);
    SetProgressIndeterminate(bar, false);
    SInt32 done = 0;
    bool recordMade = false;
    qint64 withoutName = 0;
    qint64 duplicates = 0;
    // The name a column of the header should have given, and its people counted without it.
    const QString missingName = inParser.MissingName();
    const bool firstMissing = missingName == QLatin1String("a first name");
    const bool lastMissing = missingName == QLatin1String("a last name");
    QString firstProblem;
    // However the loop ends (whole, the stop button, a stop's exception), the panel is left
    // showing how far it really went, not the last throttled redraw.
    const auto showLast = qScopeGuard([&] { ShowProgress(done, inTotal); });
    LDeadline nextRedraw = DeadlineAfter(kRedrawInterval);
    LDeadline nextYield = DeadlineAfter(kYieldInterval);
    inParser.Walk(ioReader, [&](RecipientTextParser::LineOutcome& ioOutcome) {
        // A file that grew since it was counted stops at the count the bar was sized for.
        if (ioOutcome.counted && done >= inTotal)
            return false;
        // The clock is read once a line: reading it is dearer than a short line's own import.
        const LDeadline now = std::chrono::steady_clock::now();
        if (now >= nextYield) {
            CheckStop();
            nextYield = DeadlineAfter(kYieldInterval);
        } else if (IsStopRequested()) {
            throw CStopException();
        }
        if (!ioOutcome.problem.isEmpty()) {
            LogLine(ioOutcome.problem);
            if (ioOutcome.people.empty())
                mNotes.AddLineWithoutRecipient(ioOutcome.line);
            else
                mNotes.AddLineWithAddressLeftOut(ioOutcome.line);
            if (firstProblem.isEmpty() && ioOutcome.counted && ioOutcome.people.empty())
                firstProblem = ioOutcome.problem;
        }
        const bool readInGuess = ioReader.IsDecodedWhole() ||
                                 std::binary_search(ioReader.SingleByteLines().begin(), ioReader.SingleByteLines().end(), ioOutcome.line);
        for (Person& person : ioOutcome.people) {
            const bool withoutFirst = person.FirstNameBytes().empty();
            const bool withoutLast = person.LastNameBytes().empty();
            const bool nameless = withoutFirst && withoutLast;
            // Only a name written beyond ASCII shows how the encoding read it; one whose words read
            // as no words is told and logged, each one.
            if (readInGuess && (!IsAscii(Bytes(person.FirstNameBytes())) || !IsAscii(Bytes(person.LastNameBytes()))))
                NoteNameAsRead(person.CopyFullName(), ioOutcome.line, ioReader.GuessedEncoding());
            if (HoldsUnreadableCharacter(person.FirstNameBytes()) || HoldsUnreadableCharacter(person.LastNameBytes()))
                mNotes.AddUnreadableName(ioOutcome.line, person.CopyFullName());
            if (person.NameWasCut())
                mNotes.AddCutName(ioOutcome.line, person.CopyFullName(), person.CutName(), person.CutNameLength());
            if (!recordMade)
                MakeRoom(inTotal);
            recordMade = true;
            withoutName += (firstMissing ? withoutFirst : lastMissing ? withoutLast : nameless) ? 1 : 0;
            if (!mEliminateDuplicates || !mWindow->mImported.ContainsAddress(person)) {
                if (inGroup)
                    AddPersonToGroup(CreateAddressBookPerson(person), inGroup);
                mWindow->mImported.Append(std::move(person));
            } else {
                ++duplicates;
            }
        }
        done += ioOutcome.counted ? 1 : 0;
        if (now >= nextRedraw) {
            ShowProgress(done, inTotal);
            nextRedraw = DeadlineAfter(kRedrawInterval);
        }
        return !sCancel.load();
    });
    // Columns no name was read from may have held the names the file meant.
    const QStringList unread = inParser.UnreadNameColumns();
    if (withoutName > 0 && !unread.isEmpty())
        mNotes.SetPeopleWithoutName(withoutName, unread, missingName);
    mNotes.SetDuplicatesLeftOut(duplicates);
    // Stopped before the last line: the list is a part of the file's, and says so.
    if (sCancel.load() && done < inTotal) {
        mNotes.SetStopped(done, inTotal);
        mWindow->mImported.MarkStoppedShort();
    }
    return recordMade ? QString() : firstProblem;
}

// The file gives its first person: the list is emptied for a replacing import (only now, so a file
// that gives nobody leaves it as it was) and has room made for the lines counted.
void CFileImporterThread::MakeRoom(SInt32 inTotal)
{
    mWindow->ImportGaveItsList();
    if (mReplace)
        mWindow->mImported.RemoveAll();
    mWindow->mImported.Reserve(inTotal);
}

// The bar and "(Imported n of total)", n counting the lines gone through.
void CFileImporterThread::ShowProgress(SInt32 inDone, SInt32 inTotal)
{
    const auto position = inTotal > 0 ? SInt32(double(inDone) / double(inTotal) * double(kProgressSteps)) : 0;
    SetControl32BitValue(mWindow->Control(ControlRole::ImportProgressBar), position);
    SetControlTitleWithCFString(mWindow->Control(ControlRole::ImportStatusCaption),
                                QStringLiteral("(Imported %1 of %2)").arg(inDone).arg(inTotal));
}

void CFileImporterThread::NoteNameAsRead(const QString& inName, qint64 inLine, const QString& inEncoding)
{
    if (!ReadsAsWords(inName)) {
        mNotes.AddDoubtfulName(inName);
        LogLine(QStringLiteral("Line %1 was read as %2, but its name may not read as written: %3").arg(inLine).arg(inEncoding, inName));
    } else if (!mNotes.HasEveryNameAsRead()) {
        mNotes.AddNameAsRead(inName);
    }
}
