/*
 * Runs script text through ScriptEngine::Current() and keeps the last error text in one
 * process-wide RunnerState. RunAppleScript shows the required order: compile, execute, dispose the
 * script, then get the result's text and dispose the result. Every step that fails leaves its
 * message in the shared errorText for the caller. RunResourceAppleScript runs a named script
 * through ScriptRunner instead and joins its output.
 */
#include "AppleScriptRunner.h"

#include "FileManager.h"
#include "Launcher.h"
#include "ScriptRunner.h"

#include <QApplication>

#include <cstdio>

namespace {

const char* const kCompileErrorText = "Script error: the script contains an error.";
const char* const kResultErrorText = "Script error: An error occurred when trying to get the script result.";

// A single instance is shared by every caller through State().
struct RunnerState {
    bool opened = false;
    OSErr lastCompileResult = noErr;
    OSErr lastExecuteResult = noErr;
    CText errorText;
    std::function<void()> ping;
};

RunnerState& State()
{
    static RunnerState state;
    return state;
}

// The system log's stand-in: standard error.
void LogToSystem(const char* heading, const CText& source)
{
    std::fprintf(stderr, "%s\n%s\n", heading, source.buffer ? source.buffer : "");
}

void Ping()
{
    // A hook set by SetPingSound replaces the system beep.
    if (State().ping) {
        State().ping();
        return;
    }
    QApplication::beep();
}

QByteArray SourceBytes(const CText& source)
{
    // source.length is used as given, with no NUL scan.
    return QByteArray(source.buffer ? source.buffer : "", source.length);
}

} // namespace

void OpenScriptingComponent()
{
    State().opened = true;
}

void ListScriptingComponents()
{
}

const CText& GetScriptErrorText()
{
    return State().errorText;
}

void SetPingSound(std::function<void()> ping)
{
    State().ping = std::move(ping);
}

OSErr CompileScript(const CText& source, ScriptID* script)
{
    RunnerState& state = State();
    state.lastCompileResult = ScriptEngine::Current().Compile(SourceBytes(source), script);
    if (state.lastCompileResult != noErr)
        state.errorText.Assign(kCompileErrorText);
    return state.lastCompileResult;
}

OSErr ExecuteScript(ScriptID script, ScriptID* result)
{
    RunnerState& state = State();
    QString message;
    state.lastExecuteResult = ScriptEngine::Current().Execute(script, result, &message);
    // When the engine gives no message, errorText keeps whatever it held before.
    if (state.lastExecuteResult != noErr && !message.isEmpty()) {
        state.errorText.Assign("Script error: ");
        state.errorText.AppendCFString(message);
    }
    return state.lastExecuteResult;
}

OSErr GetScriptResultText(ScriptID result, CText& text)
{
    QString display;
    const OSErr err = ScriptEngine::Current().Display(result, &display);
    if (err != noErr) {
        text.Assign(kResultErrorText);
        return err;
    }
    // Clears text first, so the display replaces the earlier contents instead of being appended.
    text.Assign("");
    text.AppendCFString(display);
    return noErr;
}

void DisposeScript(ScriptID id)
{
    ScriptEngine::Current().Dispose(id);
}

OSErr RunAppleScript(const CText& source, CText& result)
{
    OpenScriptingComponent();
    ScriptID script = 0;
    // A failed compile yields no script, so there is nothing to dispose.
    if (OSErr err = CompileScript(source, &script)) {
        result.AssignText(State().errorText);
        LogToSystem("Script compile error: ", source);
        return err;
    }
    ScriptID value = 0;
    const OSErr executed = ExecuteScript(script, &value);
    // The script is disposed before the result is checked, so it is freed on both paths.
    DisposeScript(script);
    if (executed != noErr) {
        result.AssignText(State().errorText);
        LogToSystem("Script execution error: ", source);
        return executed;
    }
    // Its error is not passed on. On failure, result holds kResultErrorText while the function
    // still returns noErr.
    GetScriptResultText(value, result);
    DisposeScript(value);
    return noErr;
}

QString RunResourceAppleScript(const QString& name)
{
    const auto output = ScriptRunner::Run(name);
    // A failed run and an empty output both give an empty string.
    if (!output || output->isEmpty())
        return {};
    if (!output->contains('\0')) {
        QString text = QString::fromUtf8(*output);
        // Exactly one trailing newline is removed: "abc\n\n" gives "abc\n". Only this single-text
        // path calls Ping.
        if (text.endsWith('\n'))
            text.chop(1);
        Ping();
        return text;
    }
    QStringList items;
    // NUL-separated items are joined and empty pieces are skipped, so "a\0\0b\0" gives "a, b".
    for (const QByteArray& item : output->split('\0')) {
        if (!item.isEmpty())
            items += QString::fromUtf8(item);
    }
    if (items.isEmpty())
        return {};
    return items.join(", ");
}

OSErr RevealInFinder(const FSRef& item)
{
    // An empty reference and a missing item both give fnfErr before the launcher is asked.
    if (item.IsEmpty() || !FSRefExists(item))
        return fnfErr;
    return Launcher::Current().Reveal(QString::fromStdString(item.path));
}

OSErr RevealAliasInFinder(AliasHandle alias)
{
    FSRef item;
    if (OSErr err = FSResolveAlias(alias, &item))
        return err;
    return RevealInFinder(item);
}
