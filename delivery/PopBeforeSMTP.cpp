// POP before SMTP (see PopBeforeSMTP.h).
#include "PopBeforeSMTP.h"

#include "CDeliveryWindow.h"
#include "CEnvironment.h"
#include "DeliveryErrorText.h"
#include "LException.h"
#include "LPOP3Connection.h"

#include <QFile>
#include <QMap>

#include <chrono>

namespace {

UInt16 gPortOverride = 0;

QMap<QString, std::chrono::steady_clock::time_point>& LastLogins()
{
    static QMap<QString, std::chrono::steady_clock::time_point> logins;
    return logins;
}

void Log(const QString& text)
{
    if (gEnvironment)
        gEnvironment->LogLine(text.toUtf8().constData());
}

} // namespace

UInt16 PopBeforeSMTPPort()
{
    if (gPortOverride != 0)
        return gPortOverride;
    QFile resource(":/PopPort");
    if (!resource.open(QIODevice::ReadOnly))
        return 110;
    bool ok = false;
    const uint port = QString::fromUtf8(resource.readAll()).section(':', 0, 0).trimmed().toUInt(&ok);
    return (ok && port > 0 && port <= 65535) ? UInt16(port) : 110;
}

void SetPopBeforeSMTPPort(UInt16 port)
{
    gPortOverride = port;
}

void ForgetPopBeforeSMTPLogins()
{
    LastLogins().clear();
}

PopLogin PopLogin::Read(const CDeliveryWindow& window)
{
    PopLogin login;
    login.type = window.GetAuthenticationTypeValue();
    login.host = window.GetServerName().trimmed();
    login.user = window.GetUserName();
    login.password = window.GetPassword();
    login.periodMinutes = window.GetPopPeriod();
    return login;
}

bool RunPopBeforeSMTP(const PopLogin& login, SendAttemptResult* outFailure)
{
    if (!login.Wanted())
        return true;
    // Host is compared without case and user with case; the newline keeps host "ab" with user "c"
    // apart from host "a" with user "bc".
    const QString key = login.host.toLower() + "\n" + login.user;
    const auto now = std::chrono::steady_clock::now();
    // A negative period counts as zero, so each message logs in again; with a period of 5 and the
    // last log-in 3 minutes ago, the check below skips the log-in.
    const auto period = std::chrono::minutes(std::max<SInt32>(0, login.periodMinutes));
    const auto last = LastLogins().constFind(key);
    if (last != LastLogins().constEnd() && now - last.value() < period)
        return true;

    const QString name = login.type == kAPopAuthentication ? "APOP" : "POP";
    Log(name + " authenticating...");
    SInt32 code = noErr;
    std::string reply;
    try {
        LPOP3Connection pop;
        pop.Open(login.host, PopBeforeSMTPPort());
        if (login.type == kAPopAuthentication)
            pop.LoginAPOP(login.user, login.password);
        else
            pop.Login(login.user, login.password);
        pop.Close();
    } catch (const LException& error) {
        code = error.GetErrorCode();
        reply = error.GetErrorMessage();
    } catch (...) {
        // Any exception other than LException leaves the reply empty, so the text for ioErr is
        // used below.
        code = ioErr;
    }
    if (code != noErr) {
        // A refusal carries the server's line; a connection that failed, the program's text for it.
        if (reply.empty())
            reply = ErrorMessageForCode(code);
        Log("An error occurred during " + name + " authentication. Please check your settings.");
        if (outFailure) {
            *outFailure = SendAttemptResult();
            outFailure->errorCode = code;
            outFailure->errorText = CString256((name + " authentication failed: ").toStdString().append(reply).c_str());
        }
        return false;
    }
    // Recorded only on success, so after a failure the next message tries to log in again.
    LastLogins().insert(key, now);
    Log(name + " authentication okay.");
    return true;
}
