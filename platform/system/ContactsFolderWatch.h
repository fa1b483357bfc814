// ContactsFolderWatch: tells when the address book's folder changes (a card added, removed,
// renamed or rewritten by another program), a moment after the last change of a burst, so what
// shows the address book follows the folder without waiting for the program to be activated
// again. The handler answers false when the change cannot be taken now (records are held): it is
// asked again a second later, until it takes it. The folder's cards are watched one by one as
// well (a card rewritten in place changes no listing), up to a limit past which the folder alone
// is. GUI thread.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <functional>

class ContactsFolderWatch : public QObject {
public:
    using Handler = std::function<bool()>;
    explicit ContactsFolderWatch(Handler inHandler);

    // Follows ContactsFolder::Path() and its cards as they are now.
    void Watch();

private:
    void Settled();

    Handler mHandler;
    QFileSystemWatcher mWatcher;
    QTimer mSettle;
};
