// ReceivedMailingGuard: a mailing opened from a document this user did not save here (see
// DocumentTrustMark) is someone else's. It sends nothing (no send on open, no scheduled start,
// no Send, no preview, raw source or server test) and gets no stored password until the user has
// seen, in a sheet, what it would do (MailingDisclosure): the server, port and user it sends as,
// how many people get it, its Cc and Bcc, a web message source, every local file it would send,
// where a preview goes and its schedule. Once the user says yes,
// the window sends what the sheet showed, and asks again before a send that would do more (a file
// added, another server); a file resolved at send time that was not shown is refused. A received
// document becomes the user's own only through a sheet the user confirmed that says so: a save of
// the user's (Save, Save As) marks it when the confirmed sending sheet still shows all it does;
// otherwise the file is written received and the user is asked, in an adopting sheet, whether to
// make it theirs (Cancel keeps it received). Every write of a document asks MarksWrite whether
// it carries the mark: a save the program makes by itself (an auto-save during a run the user
// confirmed, the lists' layout kept at close, the end of the session) or the save asked for at
// close keeps it received, even after a confirmed run: nobody was shown, at that moment, what
// adopting it means. GUI thread only.
#pragma once

#include "MailingDisclosure.h"
#include "UITypes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Every way a mailing document is written, by what asked for it.
enum class DocumentWrite {
    userSave,      // Save, Save As or the window's Save button: the user's command
    closeQuestion, // Save, the answer to the question asked at close or quit
    autoSave,      // the program's periodic save during a run
    sessionEnd,    // the session ended with changes
    layout,        // the lists' layout and the window's bounds put into the file at close
    adopting,      // OK in the adopting sheet, over the file just saved
};

class ReceivedMailingGuard {
public:
    // A document without a valid mark; a new window or the user's own document is not.
    void SetReceived(bool inReceived);
    // The user's own, or confirmed: sending and the stored password are allowed.
    bool IsTrusted() const { return !mState->received || mState->confirmed.has_value(); }
    // Whether sending may do what inNow shows without asking: the user's own document, or one
    // whose confirmed sheet showed all of it.
    bool Allows(const MailingDisclosure& inNow) const
    {
        return !mState->received || (mState->confirmed && mState->confirmed->Covers(inNow));
    }
    // What the user confirmed of a received document, which the send is held to; null otherwise.
    const MailingDisclosure* Confirmed() const
    {
        return mState->received && mState->confirmed ? &*mState->confirmed : nullptr;
    }
    // Whether the document is the user's own, confirmed for sending or not.
    bool IsOwn() const { return !mState->received; }
    // Whether the write inWrite carries the owner's mark; the one rule every write of a mailing
    // document asks. The adopting sheet's OK marks; the user's own document is written marked by
    // every save; a received one by the user's Save or Save As only, and only when the confirmed
    // sending sheet (which said that saving makes it theirs) shows all that inNow (what the
    // document does as it is saved) would do; inNow is asked for only then. The save asked for at
    // close, Auto Save and the end of the session never mark a received document. The layout's
    // write puts keys into the file as it is on disk: it keeps the mark that file had
    // (inFileMarked) and never adds one.
    bool MarksWrite(DocumentWrite inWrite, const std::function<MailingDisclosure()>& inNow,
                    bool inFileMarked = false) const;
    // After a marked save the document is the user's.
    void Adopt() { mState->received = false; }
    // Asks once at a time; inConfirmed runs when the user said yes. While a sheet is up a
    // second request (a schedule's tick, another click on Send) is dropped.
    void Ask(WindowRef inParent, MailingDisclosure inWhat, std::function<void()> inConfirmed);
    // Asks, in the adopting sheet, whether the received document that was just saved as received
    // becomes the user's own; inAdopt runs on OK (it writes the mark and calls Adopt). Cancel,
    // or a sheet already up, leaves it received.
    void AskToAdopt(WindowRef inParent, const MailingDisclosure& inWhat, std::function<void()> inAdopt);

    // Tells the user, in a sheet and the log, what keeps their documents from carrying their
    // mark (an unsafe or damaged key, or, behind a document with a mark, a missing one that this
    // user had), each trouble once in the program's life: otherwise their own documents would all
    // ask, unexplained. A user who never had a key is told nothing: the received sheet says it all.
    static void TellKeyTrouble(WindowRef inParent, bool inMarkedDocument);

private:
    struct State {
        bool received = false;
        std::optional<MailingDisclosure> confirmed;
        bool asking = false;
    };
    // Shared with the sheet's handler, which may answer after the window is gone.
    std::shared_ptr<State> mState = std::make_shared<State>();
};
