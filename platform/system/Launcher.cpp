/*
 * Opens paths and URLs with the desktop's default programs through xdg-open and xdg-mime, and
 * shows files in the file manager over the session D-Bus. Current returns the Launcher set with
 * Install, or a static default one when none is set; Install(nullptr) restores the default.
 */
#include "Launcher.h"

#include "ProcessRunner.h"
#include "SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <sys/stat.h>

namespace {

Launcher*& Installed()
{
    static Launcher* launcher = nullptr;
    return launcher;
}

constexpr int kFileManagerTimeoutMs = 5000;
constexpr std::chrono::milliseconds kDefaultsQueryDeadline{5000};

} // namespace

Launcher& Launcher::Current()
{
    static Launcher desktop;
    Launcher* installed = Installed();
    return installed ? *installed : desktop;
}

void Launcher::Install(Launcher* launcher)
{
    Installed() = launcher;
}

bool Launcher::IsOpenableText(const QString& text)
{
    // Text starting with '-' would reach xdg-open as an option, so it is refused. Relative paths
    // are refused too, while "/tmp/a" and "mailto:x" pass.
    if (text.isEmpty() || text.startsWith('-'))
        return false;
    if (text.startsWith('/'))
        return true;
    static const QRegularExpression scheme("^[A-Za-z][A-Za-z0-9+.-]*:");
    return scheme.match(text).hasMatch();
}

bool Launcher::Open(const QString& pathOrURL)
{
    if (!IsOpenableText(pathOrURL))
        return false;
    return ProcessRunner::StartDetached("xdg-open", {pathOrURL});
}

bool Launcher::HasProgramForScheme(const QString& scheme)
{
    const ProcessResult result = ProcessRunner::Run(
        "xdg-mime", {"query", "default", "x-scheme-handler/" + scheme}, kDefaultsQueryDeadline);
    // A default program counts only when the query succeeds and prints a non-blank name.
    return result.Succeeded() && !result.standardOutput.trimmed().isEmpty();
}

OSErr Launcher::Reveal(const QString& path)
{
    struct stat info {};
    // lstat is used so that a dangling symbolic link still counts as present and can be shown.
    if (path.isEmpty() || lstat(QFile::encodeName(path).constData(), &info) != 0)
        return fnfErr;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (AskFileManagerToShow(QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)))
        return noErr;
    // When the file manager cannot be asked, the containing folder is opened instead, and noErr is
    // returned whatever that open does.
    Open(QFileInfo(absolute).absolutePath());
    return noErr;
}

bool Launcher::AskFileManagerToShow(const QString& fileURI)
{
    // Without an announced bus or the per-user socket there is no session bus to ask (and no
    // bus daemon is to be started for us).
    if (!SessionBus::IsKnown())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1",
                                                       "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    // ShowItems takes the list of URIs and a startup id, which is left empty.
    call << QStringList {fileURI} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kFileManagerTimeoutMs);
    // An error reply and a time-out after 5 seconds both give false.
    return reply.type() == QDBusMessage::ReplyMessage;
}
