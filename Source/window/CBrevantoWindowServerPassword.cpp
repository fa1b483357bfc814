// The mailing's SMTP password in the keychain: one generic password of the service "Brevanto"
// per server, port and user name, the account being server + ":" + port + ":" + user. A password
// goes only to the server, port and user it was stored for: a document naming the user's server
// and user with another port does not get it. Passwords stored before the port was part of the
// account ("server:user") are used only where the user alone chose the server (their own
// document or settings, their list of servers), and then stored again under the port. Passwords
// read this session are also kept in the application's password store, so a password deleted
// from the keychain meanwhile is written back the next time it is asked for.
#include "CBrevantoApp.h"
#include "CBrevantoWindow.h"
#include "Keychain.h"

namespace {

const QString kKeychainService = QStringLiteral("Brevanto");

// The account text as the keychain keeps it (cut at 255 bytes on a character boundary).
QString KeychainAccount(const QString& inServer, UInt16 inPort, const QString& inUser)
{
    return QString::fromUtf8(Keychain::StoredAccount(inServer + ":" + QString::number(inPort) + ":" + inUser));
}

// The account of a password stored before the port was part of it.
QString EarlierKeychainAccount(const QString& inServer, const QString& inUser)
{
    return QString::fromUtf8(Keychain::StoredAccount(inServer + ":" + inUser));
}

QHash<QString, QString>* SessionPasswords()
{
    auto* application = dynamic_cast<CBrevantoApp*>(LApplication::GetApplication());
    return application ? &application->PasswordStore() : nullptr;
}

// The keychain's password of an account, else this session's: noErr when found.
OSStatus FindPassword(const QString& inAccount, QString* outPassword, bool* outFromSession)
{
    QByteArray stored;
    const OSStatus status = Keychain::FindGenericPassword(kKeychainService, inAccount, &stored);
    QHash<QString, QString>* session = SessionPasswords();
    *outFromSession = false;
    if (status == noErr) {
        *outPassword = QString::fromUtf8(stored);
        if (session)
            session->insert(inAccount, *outPassword);
        return noErr;
    }
    if (!session || !session->contains(inAccount))
        return status;
    *outPassword = session->value(inAccount);
    *outFromSession = true;
    return noErr;
}

} // namespace

UInt16 CBrevantoWindow::ServerPortOf(const QString& inText)
{
    bool ok = false;
    const uint port = inText.trimmed().toUInt(&ok);
    return ok && port <= 65535 ? UInt16(port) : 0;
}

OSStatus CBrevantoWindow::GetServerPassword(const QString& inServer, UInt16 inPort, const QString& inUser,
                                            QString* outPassword, PasswordScope inScope)
{
    if (inServer.isEmpty() || inUser.isEmpty())
        return noErr;
    bool fromSession = false;
    const OSStatus status = FindPassword(KeychainAccount(inServer, inPort, inUser), outPassword, &fromSession);
    if (status == noErr) {
        if (fromSession)
            StoreServerPassword(inServer, inPort, inUser, *outPassword);
        return noErr;
    }
    if (inScope != PasswordScope::usersOwnChoice ||
        FindPassword(EarlierKeychainAccount(inServer, inUser), outPassword, &fromSession) != noErr)
        return status;
    StoreServerPassword(inServer, inPort, inUser, *outPassword);
    return noErr;
}

OSStatus CBrevantoWindow::StoreServerPassword(const QString& inServer, UInt16 inPort, const QString& inUser,
                                              const QString& inPassword)
{
    if (inServer.isEmpty() || inUser.isEmpty() || inPassword.isEmpty())
        return noErr;
    return Keychain::ReplaceGenericPassword(kKeychainService, KeychainAccount(inServer, inPort, inUser),
                                            inPassword.toUtf8());
}
