// The Message Monitor window: its cells and order, the saved layout and bounds, the export, the
// status line and the restart on an address change.
#include "MonitorFixture.h"

#include "CFPreferenceDomain.h"
#include "CFPropertyList.h"
#include "CMessageMonitorWindow.h"
#include "ControlLookup.h"
#include "DataBrowser.h"
#include "DataBrowserModel.h"
#include "InterfaceAddressWatch.h"
#include "InterfaceAddresses.h"
#include "WindowEvents.h"

#include <QFile>
#include <QTemporaryDir>
#include <QAbstractItemDelegate>
#include <QLabel>
#include <QLineEdit>
#include <QtEndian>

using namespace monitortest;

namespace {

// Reads a cell's text by calling the browser's item-data callback for that item and property.
QString Cell(DataBrowserItemID item, DataBrowserPropertyID property)
{
    DataBrowser* browser = gMessageMonitorWindow->Browser();
    DataBrowserItemData data;
    browser->Callbacks().itemData(browser, item, property, data, false);
    return data.text;
}

// The names in the order the list shows them.
QStringList ShownNames()
{
    // Selects all items to obtain them, then clears the selection, so later steps that select
    // start with none.
    DataBrowser* browser = gMessageMonitorWindow->Browser();
    browser->SelectAll();
    QStringList names;
    for (DataBrowserItemID item : browser->GetSelectedItems())
        names << Cell(item, 'NAME');
    browser->SelectNone();
    return names;
}

QByteArray Bounds(qint16 top, qint16 left, qint16 bottom, qint16 right)
{
    // Packs top, left, bottom and right as four big-endian 16-bit values in eight bytes. For
    // example, Bounds(100, 120, 400, 620) begins with the bytes 00 64.
    QByteArray bytes(8, '\0');
    const qint16 values[] = {top, left, bottom, right};
    for (int i = 0; i < 4; ++i)
        qToBigEndian<qint16>(values[i], bytes.data() + 2 * i);
    return bytes;
}

class MessageMonitorWindowTest : public MonitorFixture {
protected:
    void TearDown() override
    {
        // The fixture's teardown runs first. The address list source and socket opener are then
        // reset to empty functions, so no later test inherits these overrides.
        MonitorFixture::TearDown();
        InterfaceAddresses::SetListSource({});
        InterfaceAddressWatch::SetSocketOpener({});
    }

    // Finds the status label by its 'MMWT' control in the window and returns its text.
    static QString Status() { return qobject_cast<QLabel*>(ControlLookup::FindControl(gMessageMonitorWindow->mWindow, 'MMWT', 0))->text(); }
};

} // namespace

TEST(MessageMonitorWindowText, MailerIDDatesAndExportLines)
{
    // A valid ID date is shown as weekday, day, month, year, 12-hour time and zone. A short
    // string, month 13 or a malformed zone shows nothing.
    const struct {
        const char* id;
        const char* shown;
    } dates[] = {
        {"2008-03-01 14:05:09 +0100", "Sat 01 Mar, 2008 02:05:09 PM (+0100)"},
        {"2011-12-24 00:30:00 -0530", "Sat 24 Dec, 2011 12:30:00 AM (-0530)"},
        {"123", ""},
        {"2008-13-01 14:05:09 +0100", ""},
        {"2008-03-01 14:05:09 0100x", ""},
    };
    for (const auto& d : dates)
        EXPECT_EQ(MailerIDDateText(d.id), d.shown) << d.id;

    // The export line begins with the address taken from inside the angle brackets, then the name,
    // then the subject.
    MonitorRecord plain {1, 0, "First Last <someone@example.org>", "Hello", "m"};
    EXPECT_TRUE(ExportLine(plain).startsWith("someone@example.org,First Last <someone@example.org>,Hello,"));
    MonitorRecord awkward {2, 0, "Smith, John <a@b>", "Line\r\nbreak \"quoted\"", "m"};
    // A field holding a comma, a quote or a line break is quoted, with its inner quotes doubled.
    EXPECT_TRUE(ExportLine(awkward).startsWith("a@b,\"Smith, John <a@b>\",\"Line\r\nbreak \"\"quoted\"\"\","));
}

// Values anyone can put in a hit: a spreadsheet must show each as the text it was, never run it.
TEST(MessageMonitorWindowText, ExportedFieldsThatLookLikeFormulasReadBackAsText)
{
    const struct {
        const char* name;
        const char* cell; // as Python's csv reads the name's field back
    } cases[] = {
        {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
        {"+1+1", "'+1+1"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"\r=1,2", "'\r=1,2"},
        {"=a,\"b\"", "'=a,\"b\""},
        {"a=b", "a=b"},
        {"", ""},
    };
    // Every case goes into one file, with name and subject both set to the case text, and Python's
    // csv module reads that file back.
    QTemporaryDir folder;
    QFile file(folder.filePath("export.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (const auto& c : cases)
        file.write(ExportLine({1, 0, QString::fromUtf8(c.name), QString::fromUtf8(c.name), "m"}).toUtf8());
    file.close();
    // Hexadecimal, so that tabs and CRs compare plainly.
    const auto read = RunChild({PeerProcess::Python(), "-c",
                                "import csv,sys\n"
                                "for row in csv.reader(open(sys.argv[1], newline='', encoding='utf-8')):\n"
                                "    print(row[1].encode().hex(), row[2].encode().hex())",
                                file.fileName().toStdString()});
    // Builds what Python should print: each expected cell in hex twice per row, once for the name
    // field and once for the subject.
    std::string expected;
    for (const auto& c : cases) {
        const std::string cell = QByteArray(c.cell).toHex().toStdString();
        expected += cell + " " + cell + "\n";
    }
    EXPECT_EQ(read.output, expected);
}

TEST_F(MessageMonitorWindowTest, RowsShowNewestFirstAndEachHitAtTheNextRefresh)
{
    // A saved layout sorted by name does not change the opening order.
    CFPreferenceDomain::Application().SetValue(
        "MessageMonitorDBData",
        CFPropertyList(CFPropertyList::Dictionary {{"sortProperty", CFPropertyList(int('NAME'))}, {"sortOrder", CFPropertyList(1)}}));
    // The saved layout sorts by name, yet the rows below still open newest first.
    StartApplication();
    for (const char* key : {"b-first", "a-second", "c-third"}) {
        Hit(key);
        QThread::msleep(5); // distinct dates
    }
    EXPECT_TRUE(ShownNames().isEmpty()) << "until the next refresh";
    // SetRequests is the refresh, but it reads nothing while the window is hidden.
    gMessageMonitorWindow->SetRequests();
    EXPECT_TRUE(ShownNames().isEmpty()) << "a hidden window reads nothing";
    gMessageMonitorWindow->mWindow->show();
    EXPECT_EQ(ShownNames(), (QStringList {"c-third", "a-second", "b-first"})) << "read when shown";
    // Item 1 is the first hit, its index column counts from 1, and its subject is "s".
    EXPECT_EQ(Cell(1, 'INDX'), "1");
    EXPECT_EQ(Cell(1, 'NAME'), "b-first");
    EXPECT_EQ(Cell(1, 'SBJT'), "s");
    EXPECT_EQ(Cell(1, 'MIDP'), "") << "\"m\" is no date";
    EXPECT_FALSE(Cell(1, 'DATE').isEmpty());
    // Ten more hits show up only after the next refresh, and the newest of them comes first.
    for (int i = 0; i < 10; ++i)
        Hit("more");
    EXPECT_EQ(ShownNames().size(), 3) << "until the next refresh";
    gMessageMonitorWindow->SetRequests();
    EXPECT_EQ(ShownNames().size(), 13);
    EXPECT_EQ(ShownNames().front(), "more");
    DataBrowser* browser = gMessageMonitorWindow->Browser();
    // Items sort numerically by index, and item IDs equal the indexes. Position 9 therefore holds
    // 10, where a text sort would place "10" before "2".
    browser->SetSortProperty('INDX');
    browser->SetSortOrder(kDataBrowserOrderIncreasing);
    browser->SelectAll();
    const auto items = browser->GetSelectedItems();
    ASSERT_EQ(items.size(), 13u);
    EXPECT_EQ(items[1], 2u);
    EXPECT_EQ(items[9], 10u) << "2 before 10";
    // Grabbing the window renders it with its rows, and the image must match the window's size.
    const QImage shot = gMessageMonitorWindow->mWindow->grab().toImage();
    EXPECT_EQ(shot.size(), gMessageMonitorWindow->mWindow->size());
}

TEST_F(MessageMonitorWindowTest, BoundsOfEightBytesOnlyAndCloseStoresBoth)
{
    // Only an exact eight-byte value with top above bottom is applied. Seven bytes, nine bytes and
    // inverted bounds are ignored.
    const struct {
        QByteArray data;
        bool applied;
    } cases[] = {
        {Bounds(100, 120, 400, 620).left(7), false},
        {Bounds(100, 120, 400, 620) + "x", false},
        {Bounds(400, 120, 100, 620), false}, // inverted
        {Bounds(100, 120, 400, 620), true},
    };
    for (const auto& c : cases) {
        CFPreferenceDomain::Application().SetValue("MessageMonitorBoundsData", CFPropertyList(c.data));
        CMessageMonitorWindow window;
        // Applied bounds place the window at x 120 and y 100, with width 620 − 120 = 500 and
        // height 400 − 100 = 300.
        EXPECT_EQ(window.mWindow->geometry() == QRect(120, 100, 500, 300), c.applied) << c.data.size();
    }
    StartApplication();
    QWidget* window = gMessageMonitorWindow->mWindow;
    window->show();
    // Closing the window stores both its bounds and the list's layout.
    window->close();
    EXPECT_FALSE(window->isVisible());
    const CFPropertyList stored = CFPreferenceDomain::Application().CopyValue("MessageMonitorBoundsData");
    ASSERT_TRUE(stored.IsData());
    const QByteArray bytes = stored.ToData();
    ASSERT_EQ(bytes.size(), 8);
    // Offset 4 holds the bottom and offset 0 the top, and their difference must equal the window's
    // height.
    EXPECT_EQ(qFromBigEndian<qint16>(bytes.constData() + 4) - qFromBigEndian<qint16>(bytes.constData()),
              window->height());
    EXPECT_TRUE(CFPreferenceDomain::Application().CopyValue("MessageMonitorDBData").IsDictionary());
    // Python's plistlib reads the preferences file itself, to confirm that the stored value is
    // eight bytes of data on disk.
    const auto plist = RunChild({PeerProcess::Python(), "-c",
                                 "import plistlib,sys\n"
                                 "print(len(plistlib.load(open(sys.argv[1],'rb'))['MessageMonitorBoundsData']))",
                                 CFPreferenceDomain::Application().FilePath().toStdString()});
    EXPECT_EQ(plist.output, "8\n");
}

TEST_F(MessageMonitorWindowTest, ExportWritesCsvInFetchOrderOrSaysWhy)
{
    StartApplication();
    // The queued OK answers the alert. With no requests, export says so instead of asking for a
    // file.
    presenter->QueueAlert(kAlertStdAlertOKButton);
    WindowEvent command;
    command.kind = WindowEventKind::commandProcess;
    command.command = 'ECSV';
    WindowEvents::Send(gMessageMonitorWindow->mWindow, command);
    EXPECT_EQ(presenter->Requests().back().message, "There are no requests to export.");

    // Hit names arrive percent-encoded. The first decodes to a name with a comma, which the CSV
    // must quote.
    Hit("Smith%2c%20John%20%3ca%40b%3e");
    Hit("First%20Last%20%3csomeone%40example.org%3e");
    gMessageMonitorWindow->SetRequests();
    const QString target = folder.filePath("requests.txt");
    // The queued answer makes the save dialog return the target path.
    presenter->QueueSaveFile(target, false);
    WindowEvents::Send(gMessageMonitorWindow->mWindow, command);
    const auto read = RunChild({PeerProcess::Python(), "-c",
                                "import csv,sys\n"
                                "for row in csv.reader(open(sys.argv[1], newline='', encoding='utf-8')):\n"
                                "    print(len(row), row[0], row[1])",
                                target.toStdString()});
    // Rows come in fetch order, so the Smith hit comes first. Each row has four fields, the first
    // being the address taken from the angle brackets.
    EXPECT_EQ(read.output, "4 a@b Smith, John <a@b>\n4 someone@example.org First Last <someone@example.org>\n");

    // A target that can't be written: said so, the old file stays.
    const QString blocked = folder.filePath("missing-folder/requests.txt");
    presenter->QueueSaveFile(blocked, false);
    presenter->QueueAlert(kAlertStdAlertOKButton);
    // Calls the export directly rather than through the window command.
    gMessageMonitorWindow->ExportRequests();
    EXPECT_EQ(presenter->Requests().back().message, "The requests could not be exported.");
}

TEST_F(MessageMonitorWindowTest, StatusAndAddressChangeRestart)
{
    std::string address = "192.0.2.10";
    // The source returns one interface whose address the test changes through the captured
    // reference.
    InterfaceAddresses::SetListSource([&address] {
        return std::vector<InterfaceAddress> {{"eth9", true, false, AF_INET, address}};
    });
    StartApplication();
    EXPECT_TRUE(Status().startsWith("The Message Monitor is listening at: 192.0.2.10:"));
    // The toggle turns the running monitor off, and the status says so.
    ToggleMessageMonitor(true);
    EXPECT_EQ(Status(), "The Message Monitor is off");
    // An address change while the monitor is off starts nothing.
    emit gMessageMonitorWindow->AddressWatch()->Changed();
    EXPECT_FALSE(IsMessageMonitorRunning()) << "off: nothing restarts";

    // The toggle turns the monitor back on before the address changes.
    ToggleMessageMonitor(true);
    address = "192.0.2.20";
    ASSERT_TRUE(gMessageMonitorWindow->AddressWatch()->IsWatching());
    emit gMessageMonitorWindow->AddressWatch()->Changed();
    // On an address change the monitor stops at once and restarts later on the new address, so the
    // test pumps events until it runs again.
    EXPECT_FALSE(IsMessageMonitorRunning()) << "stopped first";
    EXPECT_TRUE(PumpUntil([] { return IsMessageMonitorRunning(); }, 10s));
    EXPECT_TRUE(CopyMessageMonitorHostAndPort().startsWith("192.0.2.20:"));
    EXPECT_TRUE(Status().startsWith("The Message Monitor is listening at: 192.0.2.20:"));
}

TEST_F(MessageMonitorWindowTest, AWatchThatCannotRegisterLeavesTheMonitorAsItIs)
{
    // An opener that returns -1 keeps the address watch from registering.
    InterfaceAddressWatch::SetSocketOpener([] { return -1; });
    StartApplication();
    InterfaceAddressWatch* watch = gMessageMonitorWindow->AddressWatch();
    ASSERT_NE(watch, nullptr);
    EXPECT_FALSE(watch->IsWatching());
    EXPECT_TRUE(Status().startsWith("The Message Monitor is listening at: ")) << Status().toStdString();
    const CMonitorListener* listener = CurrentMessageMonitorListener();
    const int port = Port();

    emit watch->Changed();
    // Pumps events for 300 ms with a condition that is never true, giving any queued restart time
    // to happen.
    PumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(CurrentMessageMonitorListener(), listener) << "no restart";
    EXPECT_EQ(Port(), port);
    // The same listener still answers a hit with the image reply and records it.
    EXPECT_NE(Hit("after").find("Content-Type: image/png"), std::string::npos) << "still answering";
    EXPECT_EQ(RecordNames(), QStringList {"after"});
    EXPECT_TRUE(presenter->Requests().empty()) << "nothing is reported";
}

TEST_F(MessageMonitorWindowTest, TextColumnsOpenAnEditorAndTheEditIsDropped)
{
    StartApplication();
    Hit("zoe");
    gMessageMonitorWindow->mWindow->show();
    DataBrowser* browser = gMessageMonitorWindow->Browser();
    DataBrowserModel* model = browser->Model();
    ASSERT_EQ(model->rowCount(), 1);
    // Each text column accepts an editor, but the index column does not.
    for (DataBrowserPropertyID property : {'NAME', 'SBJT', 'DATE', 'MIDP'})
        EXPECT_TRUE(model->flags(model->index(0, model->ColumnOf(property))) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(0, model->ColumnOf('INDX'))) & Qt::ItemIsEditable);

    const QModelIndex name = model->index(0, model->ColumnOf('NAME'));
    browser->setCurrentIndex(name);
    browser->edit(name);
    auto* editor = browser->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "no editor opened";
    EXPECT_EQ(editor->text(), "zoe");
    editor->setText("changed");
    // Commits the editor and closes it, as the view would at the end of an edit. The model still
    // shows "zoe", and the record is unchanged.
    QMetaObject::invokeMethod(browser, "commitData", Q_ARG(QWidget*, editor));
    QMetaObject::invokeMethod(browser, "closeEditor", Q_ARG(QWidget*, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    EXPECT_EQ(model->data(name, Qt::DisplayRole).toString(), "zoe");
    EXPECT_EQ(RecordNames(), QStringList {"zoe"});
}
