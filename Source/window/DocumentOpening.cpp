#include "DocumentOpening.h"

namespace {

QStringList& Opening()
{
    static QStringList paths;
    return paths;
}

} // namespace

DocumentOpening::DocumentOpening(const QString& inPath)
    : mPath(inPath)
{
    Opening().append(mPath);
}

DocumentOpening::~DocumentOpening()
{
    // An open may start another one of the same file (nested): each takes out its own entry.
    Opening().removeAt(Opening().lastIndexOf(mPath));
}

QStringList DocumentOpening::UnderWay() { return Opening(); }
