/*
 * Shows the message monitor's tracked requests in a data-browser window and exports them as CSV.
 * The window keeps its own copy of the records in fetch order. CatchUp fetches only the records
 * whose key comes after the last one seen and adds them as browser items numbered from one, so
 * item N is mRequests[N-1]. Reading is deferred: mReload marks a pending read, which runs when the
 * window is shown or an export starts, and mBusy keeps reads from nesting. The browser state and
 * window bounds are saved to the application's preferences and restored at set-up. An interface
 * address watch restarts the monitor when addresses change.
 */
#include "CMessageMonitorWindow.h"

#include "AlertHelpers.h"
#include "CBrevantoApp.h"
#include "CEnvironment.h"
#include "CFPreferenceDomain.h"
#include "CFPropertyList.h"
#include "ControlLookup.h"
#include "DataBrowser.h"
#include "InterfaceAddressWatch.h"
#include "MessageMonitor.h"
#include "NibLoader.h"
#include "Presenter.h"
#include "WholeFileWrite.h"
#include "WindowEvents.h"

#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <QtEndian>

#include <limits>

CMessageMonitorWindow* gMessageMonitorWindow = nullptr;

namespace {

constexpr char kStateKey[] = "MessageMonitorDBData";
constexpr char kBoundsKey[] = "MessageMonitorBoundsData";
constexpr int kRestartDelayMs = 1000;

QDateTime DateOf(const MonitorRecord& record)
{
    // record.date is taken as seconds since the epoch; any fraction below a millisecond is cut
    // off.
    return QDateTime::fromMSecsSinceEpoch(qint64(record.date * 1000.0));
}

// A spreadsheet opening the export runs a cell that begins with one of these as a formula, and
// anyone who fetches a tracking address chooses the values.
bool StartsLikeAFormula(const QString& text)
{
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    // Only the first character is tested. For example, "=SUM(A1)" is written as "'=SUM(A1)" by
    // CsvField.
    return !text.isEmpty() && kFormulaStarts.contains(text.front());
}

QString CsvField(const QString& value)
{
    // The apostrophe is added before quoting, so it lands inside the quotes. A field holding a
    // comma, quote, CR or LF is wrapped in quotes with each quote doubled: He said "hi", ok
    // becomes "He said ""hi"", ok".
    const QString text = StartsLikeAFormula(value) ? QLatin1Char('\'') + value : value;
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\r')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The text between " <" and ">" of a name, found ignoring case; empty without one.
QString AddressIn(const QString& name)
{
    const int start = name.indexOf(QLatin1String(" <"), 0, Qt::CaseInsensitive);
    if (start < 0)
        return {};
    const int end = name.indexOf(QLatin1Char('>'), start + 2);
    // A name with " <" but no later '>' gives an empty address.
    return end < 0 ? QString() : name.mid(start + 2, end - start - 2);
}

} // namespace

QString MailerIDDateText(const QString& inMailerID)
{
    // "yyyy-MM-dd HH:mm:ss +hhmm"
    if (inMailerID.size() != 25 || inMailerID[19] != QLatin1Char(' ') ||
        (inMailerID[20] != QLatin1Char('+') && inMailerID[20] != QLatin1Char('-')))
        return {};
    // The first 19 characters are parsed as a local date and time; the last five characters give
    // the offset from UTC.
    QDateTime local = QDateTime::fromString(inMailerID.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    bool hoursOK = false, minutesOK = false;
    const int hours = inMailerID.mid(21, 2).toInt(&hoursOK);
    const int minutes = inMailerID.mid(23, 2).toInt(&minutesOK);
    // Minutes above 59 are refused; hours are not bounded here.
    if (!local.isValid() || !hoursOK || !minutesOK || minutes > 59)
        return {};
    // For example, "+0130" gives 3600 + 1800 = 5400 seconds, and "-0500" gives -18000.
    const int offset = (inMailerID[20] == QLatin1Char('-') ? -1 : 1) * (hours * 3600 + minutes * 60);
    local.setOffsetFromUtc(offset);
    // The C locale keeps the day and month names in English whatever the user's locale, and the
    // original offset text follows in parentheses.
    return QLocale::c().toString(local, QStringLiteral("ddd dd MMM, yyyy hh:mm:ss AP")) + QStringLiteral(" (") +
           inMailerID.mid(20) + QLatin1Char(')');
}

QString ExportLine(const MonitorRecord& inRecord)
{
    // There are four columns, in order: address, full name, subject and date, each passed through
    // CsvField.
    return CsvField(AddressIn(inRecord.name)) + QLatin1Char(',') + CsvField(inRecord.name) + QLatin1Char(',') +
           CsvField(inRecord.subject) + QLatin1Char(',') + CsvField(StandardDateDescription(DateOf(inRecord))) +
           QLatin1Char('\n');
}

CMessageMonitorWindow::CMessageMonitorWindow()
{
    if (NibLoader::CreateNibReference(QStringLiteral("Brevanto"), mNib) == noErr)
        mWindow = mNib->CreateWindow(QStringLiteral("MessageMonitor"));
    // In the fallback no event handler is installed and there is no browser, so commands, close
    // and shown events do not reach this object.
    if (!mWindow) {
        // Without the nib's window the object still answers; it shows an empty window.
        mWindow = new QWidget;
        mWindow->setObjectName(QStringLiteral("MessageMonitor"));
        mWindow->setWindowTitle(QStringLiteral("Message Monitor"));
        return;
    }
    WindowEvents::InstallWindowEventHandler(mWindow, [this](WindowEvent& ioEvent) { return HandleEvent(ioEvent); });
    SetUpBrowser();
}

CMessageMonitorWindow::~CMessageMonitorWindow()
{
    if (!mWindow)
        return;
    // The handler is removed before deletion so that no event reaches this object while it is
    // being destroyed.
    WindowEvents::InstallWindowEventHandler(mWindow, {});
    delete mWindow;
}

void CMessageMonitorWindow::SetUpBrowser()
{
    // mBrowser stays null when the control is not a DataBrowser, and every later use checks it.
    mBrowser = qobject_cast<DataBrowser*>(ControlLookup::FindControl(mWindow, 'DATA', 0));
    mStatus = ControlLookup::FindControl(mWindow, 'MMWT', 0);
    if (mBrowser) {
        DataBrowserCallbacks callbacks;
        callbacks.itemData = [this](DataBrowser*, DataBrowserItemID item, DataBrowserPropertyID property,
                                    DataBrowserItemData& data, bool set) -> OSStatus {
            // Item IDs are 1-based positions in mRequests. An ID out of range answers noErr with
            // no data.
            if (item < 1 || item > mRequests.size())
                return noErr;
            if (set)
                return noErr; // edits are not kept
            const MonitorRecord& record = mRequests[item - 1];
            switch (property) {
            case 'INDX':
                data.text = QString::number(item);
                break;
            case 'DATE':
                data.text = QLocale().toString(DateOf(record), QLocale::ShortFormat);
                break;
            case 'NAME':
                data.text = record.name;
                break;
            case 'SBJT':
                data.text = record.subject;
                break;
            case 'MIDP':
                data.text = MailerIDDateText(record.mailerID);
                break;
            case 'edit':
                data.boolean = true;
                break;
            default:
                return -4979; // property not supported
            }
            return noErr;
        };
        callbacks.compare = [this](DataBrowser*, DataBrowserItemID a, DataBrowserItemID b,
                                   DataBrowserPropertyID property) {
            // Out-of-range IDs compare false both ways, so the browser treats them as equal.
            if (a < 1 || b < 1 || a > mRequests.size() || b > mRequests.size())
                return false;
            const MonitorRecord& first = mRequests[a - 1];
            const MonitorRecord& second = mRequests[b - 1];
            switch (property) {
            case 'INDX':
                // Comparing the IDs sorts by fetch position.
                return a < b;
            case 'DATE':
                return first.date < second.date;
            case 'NAME':
                // QString::compare is case-sensitive by default and compares UTF-16 code units.
                return first.name.compare(second.name) < 0;
            case 'SBJT':
                return first.subject.compare(second.subject) < 0;
            case 'MIDP':
                return first.mailerID.compare(second.mailerID) < 0;
            default:
                return false;
            }
        };
        mBrowser->SetCallbacks(callbacks);
        const CFPropertyList state = CFPreferenceDomain::Application().CopyValue(QString::fromLatin1(kStateKey));
        if (!state.IsNull())
            mBrowser->SetUserState(state);
        // Every opening starts newest first, whatever order was saved.
        mBrowser->SetSortProperty('DATE');
        mBrowser->SetSortOrder(kDataBrowserOrderDecreasing);
    }
    mReload = true; // the rows are read when the window is first shown
    const CFPropertyList bounds = CFPreferenceDomain::Application().CopyValue(QString::fromLatin1(kBoundsKey));
    // The bounds are four big-endian 16-bit values (top, left, bottom, right) in 8 bytes; data of
    // any other size is ignored. For example, 40, 20, 440, 620 gives setGeometry(20, 40, 600,
    // 400).
    if (bounds.IsData() && bounds.ToData().size() == 8) {
        const QByteArray bytes = bounds.ToData();
        const auto at = [&bytes](int i) { return int(qFromBigEndian<qint16>(bytes.constData() + 2 * i)); };
        const int top = at(0), left = at(1), bottom = at(2), right = at(3);
        if (bottom > top && right > left) // an empty or inverted rectangle is ignored
            mWindow->setGeometry(left, top, right - left, bottom - top);
    }
    UpdateStatusText();
    mWatch = std::make_unique<InterfaceAddressWatch>();
    // The address-change slot is connected only when the watch actually watches; otherwise address
    // changes do nothing here.
    if (mWatch->IsWatching())
        QObject::connect(mWatch.get(), &InterfaceAddressWatch::Changed, mWatch.get(),
                         [this] { RestartOnAddressChange(); });
}

void CMessageMonitorWindow::RestartOnAddressChange()
{
    if (!gEnvironment || !gEnvironment->monitorOn)
        return;
    // The delayed toggle runs only if monitorOn is clear by then. Because mWatch is its context,
    // the timer's callback is dropped if the watch is destroyed first.
    ToggleMessageMonitor(true);
    QTimer::singleShot(kRestartDelayMs, mWatch.get(), [] {
        if (gEnvironment && !gEnvironment->monitorOn)
            ToggleMessageMonitor(true);
    });
}

void CMessageMonitorWindow::SetRequests()
{
    // A read runs only when one is pending, none is running and the window is visible. Otherwise
    // mReload stays set, and the shown event does the read.
    if (!mReload || mBusy || !mWindow->isVisible())
        return;
    CatchUp();
}

void CMessageMonitorWindow::CatchUp()
{
    mBusy = true;
    mReload = false;
    // With no rows, the lowest qint64 fetches everything; otherwise only the records with keys
    // after mLastKey are fetched.
    const qint64 last = mRequests.empty() ? std::numeric_limits<qint64>::min() : mLastKey;
    std::vector<MonitorRecord> added =
        gApplication ? FetchMessageMonitorRequestsAfter(*gApplication, last) : std::vector<MonitorRecord>();
    if (!added.empty()) {
        std::vector<DataBrowserItemID> items;
        items.reserve(added.size());
        for (MonitorRecord& record : added) {
            // mLastKey keeps the largest key seen, even when the records do not arrive in key
            // order.
            mLastKey = std::max(mLastKey, record.key);
            mRequests.push_back(std::move(record));
            // Each new item's ID is its 1-based position, which matches the indexing in the
            // browser callbacks.
            items.push_back(DataBrowserItemID(mRequests.size()));
        }
        if (mBrowser)
            mBrowser->AddItems(UInt32(items.size()), items.data());
    }
    mBusy = false;
}

void CMessageMonitorWindow::ClearRequests()
{
    mRequests.clear();
    // With the rows gone, the next CatchUp fetches from the lowest key whatever mLastKey holds.
    mLastKey = 0;
    if (mBrowser)
        mBrowser->RemoveAllItems();
}

void CMessageMonitorWindow::UpdateStatusText()
{
    if (auto* label = qobject_cast<QLabel*>(mStatus))
        label->setText(MessageMonitorStatusText());
}

void CMessageMonitorWindow::SaveState()
{
    if (mBrowser)
        CFPreferenceDomain::Application().SetValue(QString::fromLatin1(kStateKey), mBrowser->GetUserState());
}

void CMessageMonitorWindow::Cleanup()
{
    SaveState();
    if (mWindow)
        mWindow->hide();
}

OSStatus CMessageMonitorWindow::HandleEvent(WindowEvent& ioEvent)
{
    switch (ioEvent.kind) {
    case WindowEventKind::commandProcess:
        if (ioEvent.command == 'OPNP') {
            // The application's own command opens the preferences.
            if (gApplication)
                gApplication->ObeyCommand('OPNP', nullptr);
            return noErr;
        }
        if (ioEvent.command == 'ECSV') {
            ExportRequests();
            return noErr;
        }
        return eventNotHandledErr;
    case WindowEventKind::close: {
        SaveState();
        const QRect content = mWindow->geometry();
        QByteArray bounds(8, '\0');
        // Bottom and right are saved plus one because QRect's edges are inclusive; restoring
        // subtracts top and left, which gives back the same height and width. Each value is cut to
        // 16 bits.
        const qint16 values[] = {qint16(content.top()), qint16(content.left()), qint16(content.bottom() + 1),
                                 qint16(content.right() + 1)};
        for (int i = 0; i < 4; ++i)
            qToBigEndian<qint16>(values[i], bounds.data() + 2 * i);
        CFPreferenceDomain::Application().SetValue(QString::fromLatin1(kBoundsKey), CFPropertyList(bounds));
        // The window is only hidden, so the object and its rows stay for the next showing.
        mWindow->hide();
        return noErr;
    }
    case WindowEventKind::shown:
        UpdateStatusText();
        // The first showing performs the read that SetUpBrowser left pending. Returning
        // not-handled lets the default handling of the event go on.
        if (mReload && !mBusy)
            CatchUp();
        return eventNotHandledErr;
    default:
        return eventNotHandledErr;
    }
}

void CMessageMonitorWindow::ExportRequests()
{
    // Catching up first makes the export include records up to now; the step is skipped while a
    // read is already running.
    if (!mBusy)
        CatchUp();
    if (mRequests.empty()) {
        ShowStandardAlert(QStringLiteral("There are no requests to export."), QString());
        return;
    }
    bool replacing = false;
    const std::optional<QString> path =
        Presenter::Get().AskSaveFile(QStringLiteral("Export Requests"), QStringLiteral("Message Monitor Requests.txt"),
                                     &replacing);
    if (!path)
        return;
    QString text;
    for (const MonitorRecord& record : mRequests) // the fetch order, whatever the list shows
        text += ExportLine(record);
    const QByteArray bytes = text.toUtf8();
    // The text is written as UTF-8 in a single whole-file write; any error is reported with the
    // path and the error code.
    const OSErr error = WriteWholeFileAtomically(path->toStdString(), bytes.constData(), size_t(bytes.size()),
                                                 WholeFileMode::ReplaceAsNew);
    if (error != noErr)
        ShowStandardAlert(QStringLiteral("The requests could not be exported."),
                          QStringLiteral("%1 could not be written (error %2).").arg(*path).arg(error));
}
