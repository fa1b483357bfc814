// The general log through the environment: exact entries, the date-stamp prefix, runs appended
// one after another, line ends, and a Logs folder that cannot be made.
#include "CLogFile.h"

#include "EnvironmentTestSupport.h"
#include "PreferenceGetters.h"
#include "WorkingFolders.h"

#include <gtest/gtest.h>

#include <iterator>

#include <QDir>
#include <QRegularExpression>

namespace {

class CLogFileTest : public EnvironmentTest {
protected:
    QString LogPath() const { return DataFolder() + "/Tessaroc Software/Brevanto/Logs/Brevanto.log"; }

    QByteArray LogBytes() const
    {
        QFile file(LogPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QRegularExpression Line(const char* pattern) { return QRegularExpression(QString::fromUtf8(pattern)); }
};

}  // namespace

TEST_F(CLogFileTest, EntriesAreExactWithoutDateStamps)
{
    CEnvironment environment;
    environment.version.Assign("2.1");
    environment.OpenLog();
    ASSERT_NE(environment.logFile, nullptr);
    environment.LogLine("Mail sent");
    environment.CloseLog();
    EXPECT_EQ(environment.logFile, nullptr);

    const QList<QByteArray> lines = LogBytes().split('\n');
    ASSERT_EQ(lines.size(), 4);  // opening, entry, closing, and the empty rest
    EXPECT_TRUE(Line(R"(^Brevanto 2\.1 up at .+\.$)").match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "Mail sent");
    EXPECT_TRUE(Line(R"(^Brevanto 2\.1 down at .+\.$)").match(lines[2]).hasMatch()) << lines[2].toStdString();
    EXPECT_EQ(lines[3], "");
}

// A name or a server reply holding line breaks must not forge a line of its own, nor hold
// controls for the terminal the log is printed on.
TEST_F(CLogFileTest, ControlsFromDataStayOnTheEntrysLine)
{
    const struct {
        const char* entry;
        const char* written;
    } cases[] = {
        {"\t[1] Eve\r\nBcc: victim@example.org Error: None", "\t[1] Eve\\r\\nBcc: victim@example.org Error: None"},
        {"lone\rCR and lone\nLF", "lone\\rCR and lone\\nLF"},
        {"bell\a escape\x1b[31m delete\x7f", "bell\\x07 escape\\x1B[31m delete\\x7F"},
        {"tab\tstays, Zo\xc3\xab too", "tab\tstays, Zo\xc3\xab too"},
        {"trailing break\r\n", "trailing break\\r\\n"},
        // Unicode's own line breaks and the C1 controls (NEL, CSI) as UTF-8, and stray bytes a
        // terminal may take for C1 controls.
        {"next\xc2\x85line, csi\xc2\x9b" "31m, ls\xe2\x80\xa8ps\xe2\x80\xa9" "end",
         "next\\u0085line, csi\\u009B31m, ls\\u2028ps\\u2029end"},
        {"stray \x9b" "31m and \x85, cut \xe2\x80", "stray \\x9B31m and \\x85, cut \\xE2\\x80"},
        {"kept: \xe2\x80\xa6 \xf0\x9f\x93\xa7 \xc2\xa0", "kept: \xe2\x80\xa6 \xf0\x9f\x93\xa7 \xc2\xa0"},
    };
    CEnvironment environment;
    environment.OpenLog();
    for (const auto& item : cases)
        environment.LogLine(item.entry);
    environment.CloseLog();

    const QList<QByteArray> lines = LogBytes().split('\n');
    ASSERT_EQ(lines.size(), qsizetype(std::size(cases)) + 3);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[qsizetype(i) + 1], QByteArray(cases[i].written)) << cases[i].entry;
}

TEST_F(CLogFileTest, DateStampPrefixAndASecondRunAppends)
{
    {
        CEnvironment first;
        first.OpenLog();
        first.LogLine("first run");
    }  // destruction closes the log
    Set(kDateStampLogEntriesKey, "true");
    {
        CEnvironment second;
        second.OpenLog();
        second.OpenLog();  // the open log stays in use
        second.LogLine("Mail sent");
    }
    const QList<QByteArray> lines = LogBytes().split('\n');
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[1], "first run");
    EXPECT_TRUE(lines[2].contains(" down at "));
    EXPECT_TRUE(lines[3].contains(" up at "));
    EXPECT_FALSE(lines[3].startsWith('['));  // run lines never get the prefix
    EXPECT_TRUE(Line(R"(^\[[^\]]+\] Mail sent$)").match(lines[4]).hasMatch()) << lines[4].toStdString();
    EXPECT_TRUE(lines[5].contains(" down at "));
}

TEST_F(CLogFileTest, AFileWhereTheLogsFolderShouldBeLeavesNoLog)
{
    ASSERT_TRUE(QDir().mkpath(DataFolder() + "/Tessaroc Software/Brevanto"));
    QFile blocker(DataFolder() + "/Tessaroc Software/Brevanto/Logs");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CEnvironment environment;
    environment.OpenLog();
    EXPECT_EQ(environment.logFile, nullptr);
    environment.LogLine("nowhere to go");
    environment.CloseLog();
}

TEST_F(CLogFileTest, AnOpenFailureLeavesAQuietObject)
{
    CString256 version("1");
    UInt8 stamp = 0;
    CLogFile log(version, stamp);
    EXPECT_NE(log.Open((Folder() + "/missing/folder/Brevanto.log").toUtf8().constData()), noErr);
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(log.WriteLine(CText("lost")), noErr);
    EXPECT_EQ(log.Close(), noErr);
}
