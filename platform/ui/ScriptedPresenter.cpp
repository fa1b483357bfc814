/*
 * Answers each presenter request from a queue that a test fills in advance, so dialogs run without
 * a person. Every request is logged with its words and parameters, and then Take gives the front
 * answer only if its kind matches. A mismatch or an empty queue goes to the failure handler, or
 * prints and aborts when none is set. Answers are used strictly in the order queued, so a test
 * queues them in the order the program will ask. The object installs itself while it lives and
 * hands back the presenter it replaced.
 */
#include "ScriptedPresenter.h"

#include <cstdio>
#include <cstdlib>

namespace {
const char* NameOf(ScriptedPresenter::Kind inKind)
{
    switch (inKind) {
    case ScriptedPresenter::Kind::alert: return "alert";
    case ScriptedPresenter::Kind::sheet: return "sheet";
    case ScriptedPresenter::Kind::chooseOneFile: return "choose-one-file";
    case ScriptedPresenter::Kind::chooseFiles: return "choose-files";
    case ScriptedPresenter::Kind::saveFile: return "save-file";
    case ScriptedPresenter::Kind::openFile: return "open-file";
    case ScriptedPresenter::Kind::chooseFolder: return "choose-folder";
    case ScriptedPresenter::Kind::saveChanges: return "save-changes";
    case ScriptedPresenter::Kind::chooseFont: return "choose-font";
    }
    return "?";
}

// Fills the fields every request has; each caller sets the rest. Several callers put a second text
// (default name, start folder, prompt) in the explanation field.
ScriptedPresenter::Request MakeRequest(ScriptedPresenter::Kind inKind, const QString& inMessage,
                                       const QString& inExplanation)
{
    ScriptedPresenter::Request request;
    request.kind = inKind;
    request.message = inMessage;
    request.explanation = inExplanation;
    return request;
}
} // namespace

// Becomes the installed presenter at once; the one it replaced is kept for the destructor.
ScriptedPresenter::ScriptedPresenter()
    : mPrevious(Presenter::Install(this))
{
}

ScriptedPresenter::~ScriptedPresenter()
{
    // Restores the previous presenter only while this one is still current, so a presenter
    // installed later is left in place.
    if (&Presenter::Get() == this)
        Presenter::Install(mPrevious);
}

void ScriptedPresenter::SetFailureHandler(std::function<void(const QString&)> inHandler)
{
    mFailure = std::move(inHandler);
}

ScriptedPresenter::Answer ScriptedPresenter::Take(const Request& inRequest)
{
    // Logged before matching, so a request that fails still appears in mRequests.
    mRequests.push_back(inRequest);
    // A mismatched front answer is not consumed and stays at the front of the queue.
    if (!mAnswers.empty() && mAnswers.front().kind == inRequest.kind) {
        Answer answer = mAnswers.front();
        mAnswers.pop_front();
        return answer;
    }
    const QString message = QStringLiteral("unscripted %1 request: \"%2\" (next answer: %3)")
                                .arg(QLatin1String(NameOf(inRequest.kind)), inRequest.message,
                                     mAnswers.empty() ? QStringLiteral("none")
                                                      : QLatin1String(NameOf(mAnswers.front().kind)));
    if (mFailure) {
        mFailure(message);
    } else {
        std::fprintf(stderr, "ScriptedPresenter: %s\n", message.toUtf8().constData());
        std::abort();
    }
    // Reached when the failure handler returns: an answer of the requested kind with every other
    // member at its default.
    Answer cancelling;
    cancelling.kind = inRequest.kind;
    return cancelling;
}

void ScriptedPresenter::QueueAlert(SInt16 inButton)
{
    Answer answer{Kind::alert};
    answer.button = inButton;
    mAnswers.push_back(answer);
}

void ScriptedPresenter::QueueSheet(CommandT inCommand)
{
    Answer answer{Kind::sheet};
    answer.command = inCommand;
    mAnswers.push_back(answer);
}

void ScriptedPresenter::QueueChooseOneFile(std::optional<QString> inPath)
{
    Answer answer{Kind::chooseOneFile};
    // Without a path, paths stays unset, which ChooseOneFile reads as nothing chosen.
    if (inPath)
        answer.paths = QStringList{*inPath};
    mAnswers.push_back(answer);
}

void ScriptedPresenter::QueueChooseFiles(std::optional<QStringList> inPaths)
{
    Answer answer{Kind::chooseFiles};
    answer.paths = std::move(inPaths);
    mAnswers.push_back(answer);
}

void ScriptedPresenter::QueueSaveFile(std::optional<QString> inPath, bool inReplacing)
{
    Answer answer{Kind::saveFile};
    if (inPath)
        answer.paths = QStringList{*inPath};
    // Kept even without a path; AskSaveFile reports it only when paths is set.
    answer.replacing = inReplacing;
    mAnswers.push_back(answer);
}

void ScriptedPresenter::QueueChooseFolder(std::optional<QString> inFolder)
{
    Answer answer{Kind::chooseFolder};
    if (inFolder)
        answer.paths = QStringList{*inFolder};
    mAnswers.push_back(answer);
}

void ScriptedPresenter::QueueOpenFile(std::optional<QString> inPath)
{
    Answer answer{Kind::openFile};
    if (inPath)
        answer.paths = QStringList{*inPath};
    mAnswers.push_back(answer);
}

void ScriptedPresenter::QueueSaveChanges(SaveChangesAnswer inAnswer)
{
    Answer answer{Kind::saveChanges};
    answer.save = inAnswer;
    mAnswers.push_back(answer);
}

void ScriptedPresenter::QueueChooseFont(std::optional<QFont> inFont)
{
    Answer answer{Kind::chooseFont};
    answer.font = std::move(inFont);
    mAnswers.push_back(answer);
}

// Beeps are counted, not queued.
void ScriptedPresenter::Beep() { ++mBeeps; }

SInt16 ScriptedPresenter::ShowAlert(AlertKind inKind, const QString& inMessage, const QString& inExplanation,
                                    AlertButtons inButtons)
{
    Request request = MakeRequest(Kind::alert, inMessage, inExplanation);
    request.alertKind = inKind;
    request.buttons = inButtons;
    return Take(request).button;
}

void ScriptedPresenter::ShowAlertSheet(WindowRef inParent, AlertKind inKind, const QString& inMessage,
                                       const QString& inExplanation, AlertButtons inButtons, SheetHandler inHandler)
{
    Request request = MakeRequest(Kind::sheet, inMessage, inExplanation);
    request.alertKind = inKind;
    request.buttons = inButtons;
    request.parent = inParent;
    const Answer answer = Take(request);
    // The handler runs with the queued command inside this call, before ShowAlertSheet returns.
    if (inHandler)
        inHandler(answer.command);
}

void ScriptedPresenter::ShowFormSheet(WindowRef inParent, const FormSheet& inForm, SheetHandler inHandler)
{
    // The form is logged whole and its plain text as the explanation, so a test can check either.
    Request request = MakeRequest(Kind::sheet, inForm.message, inForm.PlainText());
    request.alertKind = inForm.kind;
    request.buttons = inForm.buttons;
    request.parent = inParent;
    request.form = inForm;
    const Answer answer = Take(request);
    if (inHandler)
        inHandler(answer.command);
}

bool ScriptedPresenter::ChooseOneFile(OSType inFileType, QString* outPath)
{
    Request request = MakeRequest(Kind::chooseOneFile, QString(), QString());
    request.fileType = inFileType;
    const Answer answer = Take(request);
    // Null or empty paths both mean nothing chosen, so outPath is cleared and true comes back; a
    // queued "a.bvto" gives that path and false.
    const bool nothing = !answer.paths || answer.paths->isEmpty();
    if (outPath)
        *outPath = nothing ? QString() : answer.paths->first();
    return nothing;
}

std::optional<QStringList> ScriptedPresenter::ChooseFiles(const QString& inMessage, const QString& inStartFolder)
{
    // The start folder is logged as the explanation; the queued list comes back as it is, an empty
    // list included.
    return Take(MakeRequest(Kind::chooseFiles, inMessage, inStartFolder)).paths;
}

std::optional<QString> ScriptedPresenter::AskSaveFile(const QString& inTitle, const QString& inDefaultName,
                                                      bool* outReplacing)
{
    const Answer answer = Take(MakeRequest(Kind::saveFile, inTitle, inDefaultName));
    if (outReplacing)
        *outReplacing = answer.paths && answer.replacing;
    if (!answer.paths || answer.paths->isEmpty())
        return std::nullopt;
    return answer.paths->first();
}

std::optional<QString> ScriptedPresenter::AskOpenFile(const QString& inTitle, const QString& inPrompt,
                                                      OSType inFileType, const QString&)
{
    // The start folder is neither used nor logged.
    Request request = MakeRequest(Kind::openFile, inTitle, inPrompt);
    request.fileType = inFileType;
    const Answer answer = Take(request);
    if (!answer.paths || answer.paths->isEmpty())
        return std::nullopt;
    return answer.paths->first();
}

std::optional<QString> ScriptedPresenter::ChooseFolder(const QString& inTitle, const QString& inStartFolder)
{
    const Answer answer = Take(MakeRequest(Kind::chooseFolder, inTitle, inStartFolder));
    if (!answer.paths || answer.paths->isEmpty())
        return std::nullopt;
    return answer.paths->first();
}

SaveChangesAnswer ScriptedPresenter::AskSaveChanges(WindowRef inParent, const QString& inDocumentName)
{
    // The document name is logged as the message.
    Request request = MakeRequest(Kind::saveChanges, inDocumentName, QString());
    request.parent = inParent;
    return Take(request).save;
}

std::optional<QFont> ScriptedPresenter::ChooseFont(WindowRef inParent, const QFont& inInitial)
{
    // The initial font is logged as its toString text in the message field.
    Request request = MakeRequest(Kind::chooseFont, inInitial.toString(), QString());
    request.parent = inParent;
    return Take(request).font;
}
