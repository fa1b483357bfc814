#include "MonitorStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <limits>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString NewConnectionName()
{
    static std::atomic<int> serial {0};
    return QStringLiteral("MessageMonitorStore-%1").arg(++serial);
}

QString ErrorOf(const QSqlError& error)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("Unknown Error") : text;
}

// The log holds who opened which mailing: readable by its owner only, whatever the umask. SQLite
// gives its journal the mode of the database file, so the journal follows.
bool MakePrivateFile(const QString& path, QString& error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = open(name.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 || fchmod(fd, 0600) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            close(fd);
        return false;
    }
    close(fd);
    return true;
}

} // namespace

MonitorStore::FileKind MonitorStore::Probe(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return FileKind::Missing;
    MonitorStore probe(path);
    if (!probe.OpenConnection(true))
        return FileKind::NotLog;
    return probe.HasOurSchema() ? FileKind::Log : FileKind::NotLog;
}

MonitorStore::MonitorStore(QString path) : mPath(std::move(path)), mConnection(NewConnectionName()) {}

MonitorStore::~MonitorStore() { Close(); }

bool MonitorStore::FileExists() const { return QFileInfo(mPath).isFile(); }

bool MonitorStore::IsUnwritten() const
{
    const QFileInfo info(mPath);
    return !info.exists() || (info.isFile() && info.size() == 0);
}

bool MonitorStore::OpenConnection(bool readOnly)
{
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), mConnection);
    database.setDatabaseName(mPath);
    // Never wait for another program's lock: a busy commit fails at once and is retried later,
    // so the main thread is not held for the busy time.
    database.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=0")
                                        : QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
    if (!database.open()) {
        mError = ErrorOf(database.lastError());
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(mConnection);
        return false;
    }
    mOpen = true;
    return true;
}

bool MonitorStore::Execute(const QString& statement)
{
    QSqlQuery query(QSqlDatabase::database(mConnection, false));
    if (query.exec(statement))
        return true;
    mError = ErrorOf(query.lastError());
    return false;
}

bool MonitorStore::HasOurSchema()
{
    QSqlQuery query(QSqlDatabase::database(mConnection, false));
    if (!query.exec(QStringLiteral("PRAGMA application_id")) || !query.next() ||
        query.value(0).toInt() != kApplicationID) {
        mError = QStringLiteral("The file is not a Message Monitor log.");
        return false;
    }
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next() || query.value(0).toInt() != kSchemaVersion ||
        !query.exec(QStringLiteral("SELECT key, date, name, subject, mailerID FROM MessageMonitorRequest LIMIT 0"))) {
        mError = QStringLiteral("The Message Monitor log has an unknown layout.");
        return false;
    }
    return true;
}

bool MonitorStore::MakeSchema()
{
    return Execute(QStringLiteral("PRAGMA application_id = %1").arg(kApplicationID)) &&
           Execute(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion)) &&
           Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS MessageMonitorRequest (key INTEGER PRIMARY KEY, "
                                  "date REAL NOT NULL, name TEXT NOT NULL, subject TEXT NOT NULL, "
                                  "mailerID TEXT NOT NULL)")) &&
           Execute(QStringLiteral("CREATE INDEX IF NOT EXISTS MessageMonitorRequestByDate "
                                  "ON MessageMonitorRequest (date, key)"));
}

MonitorStore::OpenResult MonitorStore::Open()
{
    if (mOpen)
        return OpenResult::Opened;
    if (!FileExists())
        return QFileInfo::exists(mPath) ? (mError = QStringLiteral("It is not a file."), OpenResult::Failed)
                                        : OpenResult::Opened; // made at the first save
    if (IsUnwritten())
        return OpenResult::Opened; // made before a first save that never came
    if (!MakePrivateFile(mPath, mError) || !OpenConnection(false))
        return OpenResult::Failed;
    if (!HasOurSchema()) {
        Close();
        return OpenResult::NotAStore;
    }
    if (!UseWriteAheadLog()) {
        Close();
        return OpenResult::Failed;
    }
    return OpenResult::Opened;
}

bool MonitorStore::Save(const std::vector<QueuedMonitorHit>& hits)
{
    if (!mOpen) {
        const bool fresh = IsUnwritten();
        if (!MakePrivateFile(mPath, mError) || !OpenConnection(false))
            return false;
        if (!UseWriteAheadLog() || (fresh && !MakeSchema())) {
            Close();
            return false;
        }
    }
    QSqlDatabase database = QSqlDatabase::database(mConnection, false);
    if (!database.transaction()) {
        mError = ErrorOf(database.lastError());
        return false;
    }
    QSqlQuery insert(database);
    insert.prepare(QStringLiteral("INSERT INTO MessageMonitorRequest (date, name, subject, mailerID) VALUES (?, ?, ?, ?)"));
    for (const QueuedMonitorHit& hit : hits) {
        insert.addBindValue(hit.date);
        insert.addBindValue(QString::fromStdString(hit.hit.name));
        insert.addBindValue(QString::fromStdString(hit.hit.subject));
        insert.addBindValue(QString::fromStdString(hit.hit.mailerID));
        if (!insert.exec()) {
            mError = ErrorOf(insert.lastError());
            database.rollback();
            return false;
        }
    }
    if (!database.commit()) {
        mError = ErrorOf(database.lastError());
        database.rollback();
        return false;
    }
    return true;
}

std::vector<MonitorRecord> MonitorStore::Fetch() const { return FetchAfter(std::numeric_limits<qint64>::min()); }

std::vector<MonitorRecord> MonitorStore::FetchAfter(qint64 key) const
{
    std::vector<MonitorRecord> records;
    if (!mOpen)
        return records;
    QSqlQuery query(QSqlDatabase::database(mConnection, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT key, date, name, subject, mailerID FROM MessageMonitorRequest WHERE key > ? "
                                 "ORDER BY date, key"));
    query.addBindValue(key);
    if (!query.exec())
        return records;
    while (query.next())
        records.push_back({query.value(0).toLongLong(), query.value(1).toDouble(), query.value(2).toString(),
                           query.value(3).toString(), query.value(4).toString()});
    return records;
}

// While open, the log is written ahead: a commit is one append to the log's side file, not the
// four disk waits of a rollback journal, and a reader (another program, the window) never holds
// a commit up. Each hit's image waits for its commit, so this is the monitor's speed. A commit
// reaches the system before the image goes out, so it outlives the program being killed; only a
// power loss can take back the last few (the file stays whole). Closing goes back to the
// rollback journal, so the closed log is one file again and can be renamed or opened as before.
bool MonitorStore::UseWriteAheadLog()
{
    QSqlQuery query(QSqlDatabase::database(mConnection, false));
    if (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !query.next()) {
        mError = ErrorOf(query.lastError());
        return false;
    }
    return Execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
}

void MonitorStore::Close()
{
    if (!mOpen)
        return;
    {
        QSqlDatabase database = QSqlDatabase::database(mConnection, false);
        {
            QSqlQuery query(database);
            query.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(mConnection);
    mOpen = false;
}
