// The Server Settings sheet: the mailing's SMTP server, user name, password (kept in the
// keychain), port, POP period, authentication, the secure authentication with its "accept any
// certificate" choice, and the list of named servers every window shares (MailServerList),
// with Mail's SMTP accounts imported into it. GUI thread only.
#include "CBrevantoWindow.h"

#include "AlertHelpers.h"
#include "CPreferencesWindow.h"
#include "ControlValues.h"
#include "FileErrors.h"
#include "HelpLinks.h"
#include "Launcher.h"
#include "MailServerList.h"
#include "Presenter.h"
#include "ScriptRunner.h"
#include "SheetController.h"
#include "WindowEvents.h"

#include <QLineEdit>

namespace {

// The two scripts return Mail's SMTP server names and their user names; the server script's
// executable is also what decides whether the Import button shows when the sheet opens.
constexpr const char* kServersScript = "MailSMTPServersScript";
constexpr const char* kUserNamesScript = "MailSMTPServerUsernamesScript";

void ShowNote(const QString& inMessage, const QString& inExplanation = QString())
{
    Presenter::Get().ShowAlert(AlertKind::note, inMessage, inExplanation, AlertButtons::ok);
}

// A script's text result, trimmed; empty when it gave none.
QString RunListScript(const char* inName)
{
    const std::optional<QByteArray> result = ScriptRunner::Run(QString::fromLatin1(inName));
    // A failed script and a script that printed only whitespace both come back empty, and
    // ImportMailServers treats either one as having nothing to import.
    return result ? QString::fromUtf8(*result).trimmed() : QString();
}

// Only authentication values 4 and 5 make ShowServerAuthenticationControls show the POP period
// field and its label.
bool IsPopBeforeSMTP(SInt32 inAuthMethod) { return inAuthMethod == 4 || inAuthMethod == 5; }

// The sheet's controls that Cancel puts back as they were when it opened.
constexpr ControlRole kKeptControls[] = {
    ControlRole::ServerField,         ControlRole::UserNameField,    ControlRole::PasswordField,
    ControlRole::PortField,           ControlRole::PopPeriodField,   ControlRole::AuthenticationPopup,
    ControlRole::UseSSLCheckBox,      ControlRole::SecureAuthenticationPopup,
    ControlRole::AcceptAnyCertificateCheckBox,
};
// The kept value is stored as a dynamic Qt property on the control itself, so no separate table
// has to be matched against the controls.
constexpr char kKeptProperty[] = "keptValue";

void KeepValue(ControlRef inControl)
{
    if (!inControl)
        return;
    // Line edits keep their text and every other control keeps its 32-bit value; RestoreValue
    // makes the same split when it puts the value back.
    inControl->setProperty(kKeptProperty, qobject_cast<QLineEdit*>(inControl)
                                              ? QVariant(GetControlText(inControl))
                                              : QVariant(GetControl32BitValue(inControl)));
}

void RestoreValue(ControlRef inControl)
{
    // A control that was never kept has no valid property and is left as it is.
    if (!inControl || !inControl->property(kKeptProperty).isValid())
        return;
    const QVariant kept = inControl->property(kKeptProperty);
    if (qobject_cast<QLineEdit*>(inControl))
        SetControlText(inControl, kept.toString());
    else
        SetControl32BitValue(inControl, kept.toInt());
}

} // namespace

OSStatus CBrevantoWindow::HandleServerSettingsEvent(WindowEvent& ioEvent)
{
    if (ioEvent.kind == WindowEventKind::showing) {
        // The values are taken again at each opening, so Cancel returns to the state of the latest
        // opening, not to the state when the document was loaded.
        for (ControlRole role : kKeptControls)
            KeepValue(Control(role));
        // The server list is shared by every window, so it is rebuilt at each opening in case
        // another window has changed it since.
        BuildServersMenu();
        // Without Mail's account scripts there is nothing to import.
        SetControlVisibility(Control(ControlRole::ImportMailServersButton),
                             !ScriptRunner::ExecutableFor(QString::fromLatin1(kServersScript)).isEmpty(), false);
        ShowServerAuthenticationControls();
        // Showing is only watched here; returning eventNotHandledErr leaves the event to the
        // handlers after this one.
        return eventNotHandledErr;
    }
    if (ioEvent.kind != WindowEventKind::commandProcess)
        return eventNotHandledErr;
    switch (ioEvent.command) {
    case 'ssPU': SelectServerEntry(); break;
    case 'Asrv': SaveServerEntry(); break;
    case 'Rsrv': RemoveServerEntry(); break;
    case 'MAIL': ImportMailServers(); break;
    case 'PICK': {
        ControlRef popup = Control(ControlRole::PortPopup);
        const SInt32 item = GetControl32BitValue(popup);
        // Port popup items 2 to 4 copy their text into the port field. Item 1 copies nothing, and
        // the popup is set back to it, so it acts as a menu and the same item can be picked again.
        if (item >= 2 && item <= 4)
            SetControlText(Control(ControlRole::PortField), GetPopupItemText(popup, item));
        SetControl32BitValue(popup, 1);
        break;
    }
    case 'AUTH':
    case 'USSL':
        ShowServerAuthenticationControls();
        break;
    case 'TPRT':
        // The sheet's values are saved before the port test runs.
        SaveServerDefaults(true);
        TestServerPort(true);
        break;
    case 'THRT':
        OpenPreferencesWindow();
        if (gPreferencesWindow)
            gPreferencesWindow->SelectPane(CPreferencesWindow::kThrottlePane);
        break;
    case 'ok  ':
        SaveServerDefaults(true);
        SheetController::HideSheetWindow(Window(ENibWindow::serverSettings));
        break;
    case 'not!':
        // Cancel restores the kept values and then sets the control visibility again, so it
        // matches the restored check box and popup.
        for (ControlRole role : kKeptControls)
            RestoreValue(Control(role));
        ShowServerAuthenticationControls();
        SheetController::HideSheetWindow(Window(ENibWindow::serverSettings));
        break;
    case 'HELP':
        Launcher::Current().Open(HelpFolderURL(QStringLiteral("ServerSettings.html")));
        return noErr;
    default:
        return eventNotHandledErr;
    }
    // Reached by every listed command except Help, which has already returned; commands that are
    // not listed leave through the default case without marking the document.
    UpdateModifiedMark();
    // Commands handled here still report eventNotHandledErr.
    return eventNotHandledErr;
}

// With the box on the secure mechanism is chosen; with it off the plain authentication, whose
// POP-before-SMTP items show the POP period. Every mail goes out over TLS either way, so the
// accept-any-certificate box always shows.
void CBrevantoWindow::ShowServerAuthenticationControls()
{
    const bool secure = GetControl32BitValue(Control(ControlRole::UseSSLCheckBox)) == 1;
    // The POP period shows only with the secure box off: a POP value left in the plain popup is
    // ignored while the box is on.
    const bool pop = !secure && IsPopBeforeSMTP(GetControl32BitValue(Control(ControlRole::AuthenticationPopup)));
    SetControlVisibility(Control(ControlRole::SecureAuthenticationPopup), secure, true);
    SetControlVisibility(Control(ControlRole::AuthenticationPopup), !secure, true);
    SetControlVisibility(Control(ControlRole::PopPeriodField), pop, true);
    SetControlVisibility(Control(ControlRole::PopPeriodLabel), pop, true);
}

void CBrevantoWindow::BuildServersMenu()
{
    ControlRef popup = Control(ControlRole::ServersPopup);
    if (!popup)
        return;
    DeletePopupItems(popup);
    // Item 1 is always the prompt and the server names follow from item 2 on. The popup is set
    // back to item 1, so choosing a server again still sends 'ssPU'.
    AppendPopupItem(popup, QStringLiteral("Select Server..."));
    for (const QString& name : MailServerList::Names())
        AppendPopupItem(popup, name);
    SetControl32BitValue(popup, 1);
}

void CBrevantoWindow::SaveServerEntry()
{
    MailServerEntry entry;
    entry.server = GetControlText(Control(ControlRole::ServerField));
    // Without a server name nothing is stored and no note is shown.
    if (entry.server.isEmpty())
        return;
    entry.user = GetControlText(Control(ControlRole::UserNameField));
    entry.port = GetControlText(Control(ControlRole::PortField));
    entry.popPeriod = GetControlText(Control(ControlRole::PopPeriodField));
    entry.authMethod = SInt16(GetControl32BitValue(Control(ControlRole::AuthenticationPopup)));
    entry.sslAuthMethod = SInt16(GetControl32BitValue(Control(ControlRole::SecureAuthenticationPopup)));
    entry.acceptAnyCertificate = GetControl32BitValue(Control(ControlRole::AcceptAnyCertificateCheckBox)) == 1;
    // Checked before Store writes the entry, so the note can tell an update from an addition.
    const bool existed = MailServerList::Contains(entry.server);
    if (const OSStatus error = MailServerList::Store(entry); error != noErr) {
        ShowNote(QStringLiteral("The mail server \"%1\" could not be saved.").arg(entry.server),
                 QStringLiteral("The preferences could not be written (%1).")
                     .arg(QString::fromStdString(FileErrorWords(error))));
        // When the write fails the menu is not rebuilt, so it still shows the list as it was
        // before.
        return;
    }
    ShowNote((existed ? QStringLiteral("Updated mail server \"%1\".") : QStringLiteral("Added mail server \"%1\"."))
                 .arg(entry.server));
    BuildServersMenu();
}

// The entry holds only the server and the user; every other setting keeps MailServerEntry's
// defaults. This is why the import warns that replacing an existing server resets its settings.
void CBrevantoWindow::StoreServerEntry(const QString& inServer, const QString& inUser)
{
    if (inServer.isEmpty())
        return;
    MailServerEntry entry;
    entry.server = inServer;
    entry.user = inUser;
    MailServerList::Store(entry);
    BuildServersMenu();
}

void CBrevantoWindow::RemoveServerEntry()
{
    const QString server = GetControlText(Control(ControlRole::ServerField));
    // An empty server field, or any answer other than OK, removes nothing. The menu is rebuilt in
    // every case.
    if (!server.isEmpty() &&
        ShowCautionAlert(QStringLiteral("Are you sure you want to remove server \"%1\"?").arg(server),
                         QStringLiteral("This operation can be undone by adding the server again.")) ==
            kAlertStdAlertOKButton) {
        MailServerList::Remove(server);
        ShowNote(QStringLiteral("Removed mail server \"%1\" from the \"Select Server\" menu.").arg(server),
                 QStringLiteral("Click the \"+\" button now to undo this operation."));
    }
    BuildServersMenu();
}

// The entry always comes with the secure road chosen; its password from the keychain.
void CBrevantoWindow::SelectServerEntry()
{
    ControlRef popup = Control(ControlRole::ServersPopup);
    // The lookup uses the chosen item's text. The prompt item finds an entry only if a server
    // bears that same name; otherwise only the popup is reset.
    const std::optional<MailServerEntry> entry = MailServerList::Find(GetPopupItemText(popup, GetControl32BitValue(popup)));
    if (entry) {
        SetControlText(Control(ControlRole::ServerField), entry->server);
        SetControlText(Control(ControlRole::UserNameField), entry->user);
        SetControlText(Control(ControlRole::PortField), entry->port);
        SetControlText(Control(ControlRole::PopPeriodField), entry->popPeriod);
        SetControl32BitValue(Control(ControlRole::AuthenticationPopup), entry->authMethod);
        SetControl32BitValue(Control(ControlRole::SecureAuthenticationPopup), entry->sslAuthMethod);
        SetControl32BitValue(Control(ControlRole::AcceptAnyCertificateCheckBox), entry->acceptAnyCertificate ? 1 : 0);
        SetControl32BitValue(Control(ControlRole::UseSSLCheckBox), 1);
        ShowServerAuthenticationControls();
        QString password;
        // The user's own choice of server lets a password stored under the older "server:user"
        // account be used. A port text that is not a number from 0 to 65535 gives port 0; for
        // example "587" gives 587 and "abc" gives 0. When no password is found, the password field
        // keeps its current text.
        if (!entry->server.isEmpty() && !entry->user.isEmpty() &&
            GetServerPassword(entry->server, ServerPortOf(entry->port), entry->user, &password,
                              PasswordScope::usersOwnChoice) == noErr &&
            !password.isNull())
            SetControlText(Control(ControlRole::PasswordField), password);
        if (!entry->server.isEmpty())
            ShowNote(QStringLiteral("Loaded settings for server \"%1\"").arg(entry->server),
                     QStringLiteral("This server may require that the \"From\" address, in the Mailer window, match "
                                    "the email address for the selected account name."));
    }
    SetControl32BitValue(popup, 1);
}

void CBrevantoWindow::ImportMailServers()
{
    const QString servers = RunListScript(kServersScript);
    const QString users = RunListScript(kUserNamesScript);
    // If either script gives nothing, the import stops silently.
    if (servers.isEmpty() || users.isEmpty())
        return;
    // This note comes before the count check, so the user sees the lists even when they cannot be
    // paired.
    ShowNote(QStringLiteral("The following Mail SMTP server names and user names were found:"),
             QStringLiteral("Servers: %1, Usernames: %2").arg(servers, users));
    const QStringList serverNames = servers.split(QStringLiteral(", "));
    // The lists are paired by position. For example "smtp.a, smtp.b" with "ann, bob" stores smtp.a
    // for ann and smtp.b for bob. A different number of names on each side stores nothing.
    const QStringList userNames = users.split(QStringLiteral(", "));
    if (serverNames.size() != userNames.size()) {
        ShowNote(QStringLiteral("Mail SMTP server names and usernames not found."));
        return;
    }
    for (qsizetype index = 0; index < serverNames.size(); ++index) {
        const QString& server = serverNames.at(index);
        // A server already in the list is replaced only after the user answers OK; any other
        // answer skips it and moves on to the next pair.
        if (MailServerList::Contains(server) &&
            ShowCautionAlert(QStringLiteral("The server \"%1\" is already in the \"Select Server\" list.").arg(server),
                             QStringLiteral("Do you want to add it again replacing its settings with default values? "
                                            "If you replace it you may need to re-enter the password for this "
                                            "server.")) != kAlertStdAlertOKButton)
            continue;
        StoreServerEntry(server, userNames.at(index));
    }
}
