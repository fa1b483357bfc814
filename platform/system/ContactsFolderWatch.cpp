#include "ContactsFolderWatch.h"

#include "ContactsFolder.h"

#include <QDir>

namespace {

// A burst of changes (a sync writing many cards) is taken once, after it.
constexpr int kSettleMilliseconds = 250;
constexpr int kRetryMilliseconds = 1000;
// Each card watched costs one of the user's inotify watches, which every program shares.
constexpr qsizetype kMostCardsWatched = 2000;

} // namespace

ContactsFolderWatch::ContactsFolderWatch(Handler inHandler)
    : mHandler(std::move(inHandler))
{
    mSettle.setSingleShot(true);
    connect(&mSettle, &QTimer::timeout, this, [this] { Settled(); });
    const auto changed = [this] { mSettle.start(kSettleMilliseconds); };
    connect(&mWatcher, &QFileSystemWatcher::directoryChanged, this, changed);
    connect(&mWatcher, &QFileSystemWatcher::fileChanged, this, changed);
}

void ContactsFolderWatch::Watch()
{
    const QString folder = ContactsFolder::Path();
    if (const QStringList watched = mWatcher.files() + mWatcher.directories(); !watched.isEmpty())
        mWatcher.removePaths(watched);
    if (!QDir(folder).exists())
        return;
    mWatcher.addPath(folder);
    const QStringList cards = QDir(folder).entryList({"*.vcf"}, QDir::Files, QDir::Name);
    if (cards.size() > kMostCardsWatched)
        return;
    QStringList paths;
    for (const QString& card : cards)
        paths.append(folder + '/' + card);
    if (!paths.isEmpty())
        mWatcher.addPaths(paths);
}

void ContactsFolderWatch::Settled()
{
    // The cards may be others now (added, replaced by a rename): they are watched afresh.
    Watch();
    if (!mHandler())
        mSettle.start(kRetryMilliseconds);
}
