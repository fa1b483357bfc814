// DocumentOpening: a mailing document whose window is being built. Building a window lets
// events through (its status line is drawn as it goes), so the session may end meanwhile, while
// the window is not yet among the open ones: the session's end keeps these documents in the
// open documents' list as well, so that the next start opens them.
// One lives on the stack of each open, for as long as the window is being built. GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

class DocumentOpening {
public:
    explicit DocumentOpening(const QString& inPath);
    ~DocumentOpening();
    DocumentOpening(const DocumentOpening&) = delete;
    DocumentOpening& operator=(const DocumentOpening&) = delete;

    // The documents being opened now, the earliest first.
    static QStringList UnderWay();

private:
    QString mPath;
};
