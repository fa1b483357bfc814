// Events from outside the program's windows: documents, web addresses and the people-import
// request; and the quit sequence, which remembers the open documents and stops every thread.
#include "CBrevantoApp.h"

#include "AlertHelpers.h"

#include "CBrevantoWindow.h"
#include "CFPropertyList.h"
#include "CFileItems.h"
#include "CThread.h"
#include "DocumentOpening.h"
#include "FileManager.h"
#include "FileUtilities.h"
#include "ImportRequest.h"
#include "LExceptionReporter.h"
#include "PathHelpers.h"
#include "PreferenceGetters.h"
#include "TextHelpers.h"
#include "UnattendedPresenter.h"
#include "WorkingFolders.h"

#include <QUrl>

#include <vector>

namespace {

constexpr SInt32 kOpenItemsCapacity = 25;
const char kImportNamePrefix[] = "Daylite Import ";

// Names carry the time to the second, and two requests in one second must not share a file:
// the second would overwrite the first before its window has read it. The create is exclusive,
// so a name already taken moves on to the next copy number.
OSErr CreateNewImportFile(const FSRef& inFolder, FSRef& outFile)
{
    constexpr int kMaxCopies = 1000;
    for (int copy = 1; copy <= kMaxCopies; ++copy) {
        const QString name = DayliteImportFileName(copy);
        const OSErr error = FSCreateFileUnicode(inFolder, name.toStdString(), &outFile);
        if (error == dupFNErr)
            continue;
        if (error != noErr)
            return error;
        return CreateFileWithTypeCreator(inFolder, name, 0, 'TEXT', outFile);
    }
    return dupFNErr;
}

std::vector<CBrevantoWindow*> OpenWindows()
{
    std::vector<CBrevantoWindow*> windows;
    gWindowList.Rewind();
    while (CBrevantoWindow** window = gWindowList.Next())
        windows.push_back(*window);
    return windows;
}

// The value as one field of an import line: the importer splits lines at commas (or semicolons,
// or tabs) and people at line ends. A line end or tab in a name stands for a blank; a value
// holding a comma, a semicolon or a quote is quoted (a quote doubled), so it reads back whole.
QString ImportField(const CFPropertyList& inValue)
{
    QString text = inValue.ToString();
    for (QChar& character : text) {
        if (character == QLatin1Char('\t') || character == QLatin1Char('\r') || character == QLatin1Char('\n'))
            character = QLatin1Char(' ');
    }
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')))
        return text;
    text.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

void CBrevantoApp::HandleAppleEvent(const AppleEvent& inEvent, AppleEvent& outReply, AppleEvent& outResult,
                                    SInt32 inAENumber)
{
    if (inAENumber == ae_GetURL) {
        OpenURLInNewWindow(inEvent);
        return;
    }
    LDocApplication::HandleAppleEvent(inEvent, outReply, outResult, inAENumber);
}

void CBrevantoApp::OpenURLInNewWindow(const AppleEvent& inEvent)
{
    if (!mSetUp)
        SetUpApplication(EFirstWindow::fromLaunchEvent);
    const QString text = inEvent.DirectString();
    if (text.isEmpty())
        return;
    const QString host = QUrl(text, QUrl::TolerantMode).host();
    CBrevantoWindow* window = nullptr;
    LExceptionReporter::CallReporting("new mailing", [&window] { window = new CBrevantoWindow(); });
    if (!window)
        return;
    if (host.isEmpty()) {
        // A mail address or a text without a host gives the window nothing to show: say so
        // rather than leave an empty window unexplained.
        ShowStandardAlert(QStringLiteral("The address \u201C%1\u201D has no web host.").arg(text),
                          QStringLiteral("A new mailing was opened without a web page."));
        return;
    }
    const QString address = ReplacePercentEscapes(host);
    if (!address.isEmpty())
        window->SetWebPageURLText(address);
}

void CBrevantoApp::OpenDocumentFile(const QString& inPath)
{
    if (!mSetUp)
        SetUpApplication(EFirstWindow::fromLaunchEvent);
    OpenDocumentReporting(inPath, false);
}

void CBrevantoApp::OpenDocumentFile(const FSSpec& inFile)
{
    OpenDocumentFile(QString::fromStdString(inFile.Path()));
}

void CBrevantoApp::PerformQuit(SInt32 inSaveOption)
{
    const QStringList documents = OpenDocumentPaths();
    StoreOpenItems(documents);
    LDocApplication::PerformQuit(inSaveOption);
    // Closing windows write their layout into their files, which replaces each file: the list
    // is stored again so that its records name the files as they are now.
    StoreOpenItems(documents);
}

Boolean CBrevantoApp::ConfirmQuitSelf(SInt32)
{
    CThread::StopAllAndWait();
    return true;
}

void CBrevantoApp::EndSession(const QStringList& inNotYetOpened)
{
    if (mSessionEnding)
        return;
    mSessionEnding = true;
    // From here no closing window starts the ordinary quit, and nothing waits for an answer.
    SetState(EProgramState::quitting);
    mUnattended = std::make_unique<UnattendedPresenter>();
    Presenter::Install(mUnattended.get());
    // A window being built when the session ends is not among the open ones yet.
    QStringList documents = OpenDocumentPaths();
    for (const QString& path : DocumentOpening::UnderWay() + inNotYetOpened) {
        if (!documents.contains(path))
            documents << path;
    }
    StoreOpenItems(documents);
    for (CBrevantoWindow* window : OpenWindows())
        window->EndWithSession();
    CThread::StopAllAndWait();
    // As in PerformQuit: the closed windows replaced their files.
    StoreOpenItems(documents);
}

void CBrevantoApp::SaveOpenItems() { StoreOpenItems(OpenDocumentPaths()); }

// The documents of the open windows in list order; windows never saved are left out.
QStringList CBrevantoApp::OpenDocumentPaths()
{
    QStringList paths;
    for (CBrevantoWindow* window : OpenWindows()) {
        if (!window->GetDocumentPath().isEmpty())
            paths << window->GetDocumentPath();
    }
    return paths;
}

// The list keeps the last file added first and at most 25.
void CBrevantoApp::StoreOpenItems(const QStringList& inPaths)
{
    CFileItems items(QString::fromUtf8(kOpenItemsKey), kOpenItemsCapacity);
    items.mItems.clear();
    for (const QString& path : inPaths) {
        FSRef file;
        if (FSPathMakeRef(path, &file) == noErr)
            items.AddItem(file);
    }
}

// Launched by the request alone, the program opens the request's mailing and no other window.
// A file that gives nobody with an address is told in an alert, without a window for it.
void HandleDayliteImportEvent(const AppleEvent& inEvent)
{
    const QString path = inEvent.DirectString();
    if (path.isEmpty())
        return;
    if (gApplication && !gApplication->IsSetUp())
        gApplication->SetUpApplication(CBrevantoApp::EFirstWindow::fromLaunchEvent);
    if (const std::optional<ImportMessage> refusal = ImportRequest::Refusal(path, ImportRequest::EReading::atOnce)) {
        ShowAlert(refusal->message, refusal->explanation);
        return;
    }
    if (const std::optional<CFPropertyList> people = ImportRequest::PeopleList(path)) {
        WriteDayliteImportFile(*people);
        return;
    }
    LExceptionReporter::CallReporting("import", [&path] {
        auto* window = new CBrevantoWindow();
        window->StartFileImport(path, false, true);
    });
}

QString DayliteImportLine(const CFPropertyList& inPerson)
{
    const CFPropertyList address = inPerson.Value(QStringLiteral("Email Address"));
    if (!address.IsString() || address.ToString().isEmpty())
        return QString();
    return ImportField(inPerson.Value(QStringLiteral("First Name"))) + QLatin1Char(',') +
           ImportField(inPerson.Value(QStringLiteral("Last Name"))) + QLatin1Char(',') + ImportField(address) +
           QLatin1Char('\n');
}

QString DayliteImportFileName(int inCopy)
{
    QString date = MakeUUIDName(true);
    date.replace(QLatin1Char(':'), QLatin1Char('.'));
    QString name = QString::fromLatin1(kImportNamePrefix);
    if (!date.isEmpty())
        name += QLatin1Char('[') + date + QLatin1Char(']');
    if (inCopy > 1)
        name += QLatin1Char(' ') + QString::number(inCopy);
    return name + QStringLiteral(".txt");
}

OSErr WriteDayliteImportFile(const CFPropertyList& inPeople)
{
    FSRef folder;
    if (!GetTessarocSupportFolder(&folder))
        return fnfErr;
    FSRef file;
    if (const OSErr error = CreateNewImportFile(folder, file))
        return error;
    QString text;
    text.reserve(2048);
    for (qsizetype index = 0; index < inPeople.Count(); ++index)
        text += DayliteImportLine(inPeople.At(index));
    const QByteArray bytes = text.toUtf8();
    if (const OSErr error = WriteWholeFile(file, bytes.constData(), size_t(bytes.size())))
        return error;
    if (LDocApplication* application = LDocApplication::GetDocApplication())
        application->SendAEOpenDoc(QString::fromStdString(file.path));
    return noErr;
}
