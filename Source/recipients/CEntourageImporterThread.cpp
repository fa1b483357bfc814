/*
 * Imports an Entourage group's people into a window's imported list, on the window's cooperative
 * thread. The constructor clears the shared import cancel flag and marks the window as importing.
 * Run gets the addresses and then the names from two scripts through RunListScript, checks that
 * the two lists pair up, and hands them to Load, which replaces the list and can fill an
 * address-book group. Status, StatusAndLog and Alert write to the window. Alert, or a cancel
 * during parsing, throws Abandon, which Run catches before the list has changed. CheckStop between
 * steps gives a stop request its chance to end Run.
 */
#include "CEntourageImporterThread.h"

#include "AddressBookAccess.h"
#include "CBrevantoWindow.h"
#include "CEnvironment.h"
#include "CFileImporterThread.h"
#include "ControlValues.h"
#include "Person.h"
#include "Presenter.h"
#include "ScriptResultLists.h"
#include "ScriptRunner.h"

#include <QScopeGuard>

#include <optional>
#include <vector>

namespace {

// Parsing updates the status and checks for a stop once every 25 items, for example at items 25,
// 50 and 75.
constexpr SInt32 kItemsPerStatus = 25;

// Logging needs both an environment and its verboseLogging setting, so with no gEnvironment
// nothing is logged.
bool IsVerbose() { return gEnvironment && gEnvironment->verboseLogging; }

void LogVerbose(const QString& inLine)
{
    if (IsVerbose())
        gEnvironment->LogLine(inLine.toUtf8().constData());
}

// For example, (5, 20, 0) gives "(Imported 5 of 20)" and (5, 20, 2) gives "(Imported 5 of 20; 2
// duplicates)".
QString ImportedText(SInt32 inDone, SInt32 inTotal, SInt32 inDuplicates)
{
    QString text = QStringLiteral("(Imported %1 of %2").arg(inDone).arg(inTotal);
    if (inDuplicates > 0)
        text += QStringLiteral("; %1 duplicates").arg(inDuplicates);
    return text + ")";
}

} // namespace

CEntourageImporterThread::CEntourageImporterThread(CBrevantoWindow* inWindow, bool inAddToGroup)
    : mWindow(inWindow)
    , mAddToGroup(inAddToGroup)
{
    // The flag is shared by every importer, so it is cleared here to keep an earlier cancel from
    // ending this import at once.
    CFileImporterThread::ClearCancelRequest();
    mWindow->mImporting = true;
    mWindow->SelectRecipientsTab(2);
    mWindow->mRecipientsTab = 2;
}

void CEntourageImporterThread::Status(const QString& inText) { mWindow->SetImportStatusText(inText); }

void CEntourageImporterThread::StatusAndLog(const QString& inText)
{
    LogVerbose(inText);
    Status(inText);
}

void CEntourageImporterThread::Alert(const QString& inText)
{
    mWindow->ShowAlertSheet(QStringLiteral("Loading Entourage Group Contacts: ") + inText, QString(), false);
    // Run's catch turns this throw into the "stopped" status and a beep, so no caller goes on past
    // a failed step.
    throw Abandon();
}

void* CEntourageImporterThread::Run()
{
    // Cleared by every way out of Run, a stop's exception too.
    const auto done = qScopeGuard([this] { mWindow->mImporting = false; });
    mWindow->ShowImportPanel(true);
    Status(QStringLiteral("Pre-processing..."));
    CheckStop();
    // Any Abandon in this block lands in the catch, so Load never runs after a failure and the
    // window's list stays as it was.
    try {
        const QString group = mWindow->mEntourageGroup;
        if (group.isEmpty())
            Alert(QStringLiteral("The Entourage group name is empty."));
        StatusAndLog(QStringLiteral("Loading recipients from Entrourage group: ") + group);
        CheckStop();
        LogVerbose(QStringLiteral("Loading scripts... "));
        Status(QStringLiteral("Loading scripts..."));
        CheckStop();
        // The name is data for the scripts, whatever quotes or commas it holds.
        const bool all = group.compare(QLatin1String("All"), Qt::CaseInsensitive) == 0;
        // "All", in any case, runs the all-contacts scripts with no argument, and any other name
        // is passed as the single argument.
        const QStringList arguments = all ? QStringList() : QStringList {group};
        StatusAndLog(QStringLiteral("Done loading scripts."));
        CheckStop();
        const QStringList addresses = RunListScript(
            all ? QStringLiteral("GetAllEntourageAddresses") : QStringLiteral("GetEntourageGroupAddresses"), arguments,
            QStringLiteral("addresses"), QStringLiteral("An error was encountered obtaining recipient addresses."),
            QStringLiteral("Preprocessing, address index: "));
        const QStringList names = RunListScript(
            all ? QStringLiteral("GetAllEntourageNames") : QStringLiteral("GetEntourageGroupNames"), arguments,
            QStringLiteral("names"), QStringLiteral("An error was encountered obtaining recipient names."),
            QStringLiteral("Preprocessing, name index: "));
        // Item i of the names pairs with item i of the addresses, so lists of unequal length can't
        // be matched.
        if (names.size() != addresses.size())
            Alert(QStringLiteral("The number and names and addresses does not match."));
        Load(names, addresses);
    } catch (const Abandon&) {
        Status(QStringLiteral("Entourage import stopped."));
        // A stop request still ends Run here, after an abandon, with the import panel left
        // showing.
        CheckStop();
        Presenter::Get().Beep();
    }
    // This is reached only after success or Abandon; a CStopException skips hiding the panel,
    // though the guard still clears mImporting.
    mWindow->ShowImportPanel(false);
    return nullptr;
}

QStringList CEntourageImporterThread::RunListScript(const QString& inScript, const QStringList& inArguments,
                                                    const QString& inWhat, const QString& inFailure,
                                                    const QString& inProgressText)
{
    StatusAndLog(QStringLiteral("Running script to get recipient %1...").arg(inWhat));
    CheckStop();
    const std::optional<QByteArray> result = ScriptRunner::Run(inScript, inArguments);
    LogVerbose(QStringLiteral("Here's the script result: "));
    LogVerbose(result ? QString::fromUtf8(*result) : QString());
    LogVerbose(QStringLiteral("Parsing recipient %1...").arg(inWhat));
    Status(QStringLiteral("Parsing recipient %1...").arg(inWhat));
    CheckStop();
    // The result is logged before failure is checked, and Alert throws, so the dereference below
    // never touches an empty optional.
    if (!result)
        Alert(inFailure);
    const QStringList items = ParseScriptList(QString::fromUtf8(*result));
    // The index counts from 1 for the log and the every-25 cadence, so the item it reads is index
    // - 1.
    for (SInt32 index = 1; index <= SInt32(items.size()); ++index) {
        LogVerbose(QStringLiteral("[%1] ").arg(index) + items[index - 1]);
        if (index % kItemsPerStatus == 0) {
            Status(inProgressText + QString::number(index));
            CheckStop();
        }
        // Unlike a cancel in Load, a cancel while parsing abandons the import, leaving the list
        // untouched.
        if (CFileImporterThread::IsCancelRequested())
            throw Abandon();
    }
    return items;
}

void CEntourageImporterThread::Load(const QStringList& inNames, const QStringList& inAddresses)
{
    // An existing group of that name is not used: the import never fills someone else's group.
    const CBrevantoWindow::AddressBookHold hold;
    // With a null group, people go only into the window's list.
    ContactsRecord* group = mAddToGroup ? CreateAddressBookGroup(mWindow->mEntourageGroup) : nullptr;
    StatusAndLog(QStringLiteral("Loading recipients into Brevanto..."));
    CheckStop();
    ImportedRecipients& imported = mWindow->mImported;
    // The list is emptied only after both scripts have succeeded and their counts match.
    imported.RemoveAll();
    ControlRef bar = mWindow->Control(ControlRole::ImportProgressBar);
    SetControl32BitMinimum(bar, 0);
    SetControl32BitMaximum(bar, 100);
    SetControl32BitValue(bar, 0);
    SetProgressIndeterminate(bar, false);
    const bool eliminateDuplicates = GetEliminateDuplicates();
    const auto total = SInt32(inNames.size());
    SInt32 shown = 0;
    SInt32 duplicates = 0;
    std::vector<Person> duplicatesSeen;
    for (SInt32 done = 1; done <= total; ++done) {
        // The percent is truncated, so with total 3 the steps give 33, 66 and 100. Redraws and
        // stop checks happen only when it changes, at most 100 times.
        const auto percent = SInt32(float(done) / float(total) * 100.0f);
        if (percent != shown) {
            SetControl32BitValue(bar, percent);
            Status(ImportedText(done, total, duplicates));
            CheckStop();
            LogVerbose(QStringLiteral("Percent complete: %1").arg(percent));
            shown = percent;
        }
        QString first;
        QString last;
        SplitNameAtLastBlank(inNames[done - 1], &first, &last);
        const Person person(first.toUtf8().constData(), last.toUtf8().constData(),
                            inAddresses[done - 1].toUtf8().constData());
        // The address is compared only against people appended earlier in this import, because the
        // list was just emptied.
        if (eliminateDuplicates && imported.ContainsAddress(person)) {
            ++duplicates;
            if (IsVerbose())
                duplicatesSeen.push_back(person);
        } else {
            if (group)
                AddPersonToGroup(CreateAddressBookPerson(person), group);
            imported.Append(person);
        }
        // A cancel keeps everyone added so far, and the group is still saved and the window
        // refreshed.
        if (CFileImporterThread::IsCancelRequested())
            break;
    }
    // A failed save is only logged, never shown as an alert.
    if (group && !SaveAddressBook() && gEnvironment)
        gEnvironment->LogLine("The imported people could not be saved in the address book.");
    if (mAddToGroup)
        mWindow->RefreshFromAddressBook();
    if (duplicates > 0)
        LogVerbose(QStringLiteral("The following %1 duplicates were encountered:").arg(duplicates));
    // Only verbose runs fill duplicatesSeen, so otherwise this loop logs nothing.
    for (const Person& person : duplicatesSeen)
        LogVerbose(person.FirstName() + person.LastName() + " <" + person.Email() + ">");
    LogVerbose(QStringLiteral("Done!"));
    mWindow->UpdateImportSourceText();
    mWindow->ShowImportedRecipients();
}
