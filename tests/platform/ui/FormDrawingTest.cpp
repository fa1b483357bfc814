// What a form draws is what the eye reads, judged from what is drawn (the text as Qt lays it out
// for painting, the fields' and labels' places), on generated forms shown as a person sees them on
// a 1024x768 and a 1920x1080 screen: values of every length from 1 to 300 of hosts, addresses,
// paths and names, with Hebrew and Arabic runs, Arabic-Indic and European digits and combining
// marks. For each field and each line of a list: "(N more characters)" is under it exactly when
// what is drawn is not the whole value, N the characters out of sight; the deciding end (a host's
// or an address's end, a path's or a name's start) is in sight; every character's glyph stands
// left of the next one's; a field's value it is made for is drawn whole; no label or note lies
// over a value, and every label of the form is whole.
#include "AlertBox.h"
#include "FormView.h"
#include "LQtApplication.h"
#include "ValueField.h"
#include "ValueList.h"
#include "ValueText.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTest>

#include <algorithm>
#include <random>

namespace {

const QSize kScreens[] = {{1024, 768}, {1920, 1080}};

QScreen* ScreenSized(QSize inSize)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().size() == inSize)
            return screen;
    return nullptr;
}

// The offscreen platform given both screens, side by side.
QString ScreensConfig(const QTemporaryDir& inDir)
{
    const QString path = inDir.filePath(QStringLiteral("screens.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(R"({"screens": [
        {"name": "small", "x": 0, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "wide", "x": 1024, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    return path;
}

// Values a received document could carry, of a given length, with right-to-left runs.
class ValueMaker {
public:
    enum class Kind { host, address, path, name };

    explicit ValueMaker(uint32_t inSeed) : mRandom(inSeed) {}

    int Pick(int inBelow) { return int(mRandom() % uint32_t(inBelow)); }

    QString Make(Kind inKind, int inLength)
    {
        QString text;
        if (inKind == Kind::path)
            text = QStringLiteral("/home/ann/");
        while (text.size() < inLength) {
            text += Word();
            switch (inKind) {
            case Kind::host: text += QLatin1Char('.'); break;
            case Kind::address: text += text.contains(QLatin1Char('@')) || Pick(3) ? QLatin1Char('.') : QLatin1Char('@'); break;
            case Kind::path: text += QLatin1Char('/'); break;
            case Kind::name: text += QLatin1Char(' '); break;
            }
        }
        text.truncate(inLength);
        // A value as the form gets it: no space at either end, no mark to begin it.
        while (!text.isEmpty() && (text.back() == QLatin1Char(' ') || text.back().isHighSurrogate()))
            text.back() = QLatin1Char('x');
        if (!text.isEmpty() && (text.front().isMark() || text.front() == QLatin1Char(' ')))
            text.front() = QLatin1Char('a');
        return text;
    }

private:
    QString Word()
    {
        static const QString kAlphabets[] = {
            QStringLiteral("abcdefghijklmnopqrstuvwxyz-0123456789"),
            QString::fromUtf8("אבגדהוזחטיכלמנסעפצקרשת"),
            QString::fromUtf8("ابتثجحخدذرزسشصضطظعغفقكلمنهوي"),
            QString::fromUtf8("٠١٢٣٤٥٦٧٨٩0123456789"),
            QString::fromUtf8("שלום123"),
        };
        const QString& letters = kAlphabets[Pick(int(std::size(kAlphabets)))];
        QString word;
        for (int n = 1 + Pick(9); n > 0; --n) {
            word += letters[Pick(int(letters.size()))];
            if (Pick(8) == 0)
                word += QChar(Pick(2) ? 0x0301 : 0x05B8); // a combining mark on it
        }
        return word;
    }

    std::mt19937 mRandom;
};

// Where the cursor can stand between the characters of line inLine of a box (grapheme
// boundaries), from the value's start to its end, as positions of its block.
std::vector<int> Boundaries(const ValueText* inBox, int inLine)
{
    const QTextBlock block = inBox->document()->findBlockByNumber(inLine);
    const int start = inBox->ValueStart(inLine);
    const int end = start + int(inBox->Value(inLine).size());
    std::vector<int> at{start};
    const QTextLayout* layout = block.layout();
    while (at.back() < end)
        at.push_back(std::max(at.back() + 1, std::min(end, layout->nextCursorPosition(at.back()))));
    return at;
}

// The drawn x of each boundary of line inLine (laid out as it is painted).
std::vector<qreal> DrawnX(const ValueText* inBox, int inLine)
{
    const QTextBlock block = inBox->document()->findBlockByNumber(inLine);
    inBox->document()->documentLayout()->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineAt(0);
    std::vector<qreal> xs;
    for (const int at : Boundaries(inBox, inLine))
        xs.push_back(line.cursorToX(at));
    return xs;
}

// Whether inText holds an Arabic letter: joined letters can be drawn as one glyph (a ligature),
// whose characters then share a place.
bool JoinsIntoLigatures(QStringView inText)
{
    return std::any_of(inText.begin(), inText.end(), [](QChar c) { return c.script() == QChar::Script_Arabic; });
}

// Each character's glyph left of the next one's (never left of an earlier one: two letters that
// join into one glyph share its place).
void ExpectLeftToRight(const ValueText* inBox, int inLine)
{
    const std::vector<int> at = Boundaries(inBox, inLine);
    const std::vector<qreal> xs = DrawnX(inBox, inLine);
    const QString value = inBox->Value(inLine);
    const int start = inBox->ValueStart(inLine);
    for (size_t i = 1; i < xs.size(); ++i) {
        const int after = i + 1 < at.size() ? at[i + 1] : at[i];
        const bool ligature = JoinsIntoLigatures(QStringView(value).mid(at[i - 1] - start, after - at[i - 1]));
        if (xs[i] < xs[i - 1] || (xs[i] == xs[i - 1] && !ligature)) {
            ADD_FAILURE() << "character " << i << " of \"" << value.toStdString()
                          << "\" is not drawn right of the one before it";
            return;
        }
    }
}

struct Seen {
    qsizetype hidden = 0; // code points out of sight
    bool firstInSight = true;
    bool lastInSight = true;
};

// What of a field's value is in sight, from the scroll bar and the viewport it is drawn in.
Seen WhatIsSeen(const ValueField* inField)
{
    const std::vector<int> at = Boundaries(inField, 0);
    const std::vector<qreal> xs = DrawnX(inField, 0);
    const qreal left = inField->horizontalScrollBar()->value();
    const qreal right = left + inField->viewport()->width();
    const QString value = inField->Value();
    const int start = inField->ValueStart(0);
    Seen seen;
    for (size_t i = 0; i + 1 < at.size(); ++i) {
        const bool inSight = xs[i] >= left - 0.5 && xs[i + 1] <= right + 0.5;
        if (!inSight)
            seen.hidden += QStringView(value).mid(at[i] - start, at[i + 1] - at[i]).toUcs4().size();
        if (i == 0)
            seen.firstInSight = inSight;
        if (i + 2 == at.size())
            seen.lastInSight = inSight;
    }
    return seen;
}

QRect PlaceIn(const QWidget* inWidget, const QWidget* inAncestor)
{
    return QRect(inWidget->mapTo(inAncestor, QPoint(0, 0)), inWidget->size());
}

// The part of a widget that is drawn, in inAncestor's coordinates: a list's line scrolled out of
// its box is drawn nowhere (empty).
QRect DrawnPlaceIn(const QWidget* inWidget, const QWidget* inAncestor)
{
    QRect place = PlaceIn(inWidget, inAncestor);
    for (const QWidget* up = inWidget->parentWidget(); up && up != inAncestor; up = up->parentWidget())
        place &= PlaceIn(up, inAncestor);
    return place;
}

// A field or a list's line against the rule: "(N more characters)" under it (in inNote) exactly
// when what is drawn is not all of its value, its deciding end in sight, left to right.
void CheckDrawnValue(const ValueField* inField, const QLabel* inNote)
{
    static const QRegularExpression kMore(QStringLiteral("\\((\\d+) more characters\\)"));
    const Seen seen = WhatIsSeen(inField);
    const QRegularExpressionMatch more = kMore.match(inNote->isVisible() ? inNote->text() : QString());
    EXPECT_EQ(more.hasMatch(), seen.hidden > 0) << "note: " << inNote->text().toStdString();
    if (more.hasMatch()) {
        EXPECT_EQ(more.captured(1).toLongLong(), seen.hidden);
    }
    if (inField->Deciding() == FormRow::Deciding::end) {
        EXPECT_TRUE(seen.lastInSight) << "its end is out of sight";
    } else {
        EXPECT_TRUE(seen.firstInSight) << "its start is out of sight";
    }
    ExpectLeftToRight(inField, 0);
}

// The lines a list draws now against the rule: the rows in view, one after the other, each its
// row's value; together they fill the box from its top to its bottom (or to the last line).
// outPlaces gets where each is drawn in inView.
void CheckDrawnLines(const ValueList* inList, const FormRow& inRow, const QWidget* inView, QList<QRect>* outPlaces)
{
    const QList<qsizetype> rows = inList->LineRows();
    const QList<ValueField*> fields = inList->Lines();
    const QList<QLabel*> notes = inList->LineNotes();
    ASSERT_FALSE(rows.isEmpty());
    ASSERT_EQ(rows.size(), fields.size());
    ASSERT_EQ(rows.size(), notes.size());
    int covered = 0;
    for (qsizetype line = 0; line < rows.size(); ++line) {
        const qsizetype row = rows[line];
        const ValueField* field = fields[line];
        SCOPED_TRACE("line " + std::to_string(row) + ": " + field->Value().toStdString());
        if (line > 0) {
            EXPECT_EQ(row, rows[line - 1] + 1) << "a line in view is not drawn";
        }
        EXPECT_EQ(field->Value(), inRow.values.value(row));
        EXPECT_EQ(field->Deciding(), inRow.LineDeciding(row));
        CheckDrawnValue(field, notes[line]);
        if (outPlaces)
            *outPlaces << DrawnPlaceIn(field, inView);
        const QWidget* cell = field->parentWidget();
        covered = std::max(covered, cell->mapTo(inList->viewport(), QPoint(0, cell->height())).y());
    }
    const QWidget* first = fields.front()->parentWidget();
    // From the box's top, but for its margin or the spacing after a line scrolled away.
    EXPECT_LE(first->mapTo(inList->viewport(), QPoint(0, 0)).y(), 4) << "the box's top shows no line";
    if (rows.back() + 1 < inList->RowCount()) {
        // Down to the box's bottom, but for the spacing before the next line.
        EXPECT_GE(covered + 4, inList->viewport()->height()) << "the box's bottom shows no line";
    }
}

// Every field and list line of a drawn form checked against the rule.
void CheckDrawnForm(const AlertBox& inBox, const QScreen* inScreen)
{
    const FormView* view = inBox.Form();
    const QList<ValueField*> fields = view->Fields();
    const QList<QLabel*> notes = view->FieldNotes();
    const bool wide = inScreen->geometry().width() >= 1920;
    std::vector<const FormRow*> rows;
    std::vector<const FormRow*> lists;
    for (const FormRow& row : view->Form().rows) {
        if (row.kind == FormRow::Kind::field)
            rows.push_back(&row);
        else if (row.kind == FormRow::Kind::list)
            lists.push_back(&row);
    }
    ASSERT_EQ(rows.size(), size_t(fields.size()));
    ASSERT_EQ(lists.size(), size_t(view->Lists().size()));
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const ValueField* field = fields[i];
        const QString value = field->Value();
        SCOPED_TRACE("field " + std::to_string(i) + " of " + std::to_string(value.size()) + " characters: " +
                     value.toStdString());
        CheckDrawnValue(field, notes[i]);
        const Seen seen = WhatIsSeen(field);
        // What the field is made for is drawn whole where the screen leaves it room.
        const bool madeForAll = rows[size_t(i)]->whole || value.size() <= FormSheet::kShownCharacters;
        if (madeForAll && field->width() >= field->sizeHint().width()) {
            EXPECT_EQ(seen.hidden, 0) << "cut in a field as wide as it asked";
        }
        if (wide && value.size() <= FormSheet::kShownCharacters) {
            EXPECT_EQ(seen.hidden, 0) << "cut on a wide screen";
        }
    }
    QList<QRect> values;
    for (qsizetype i = 0; i < view->Lists().size(); ++i) {
        const ValueList* list = view->Lists()[i];
        ASSERT_EQ(list->RowCount(), std::max<qsizetype>(1, lists[size_t(i)]->values.size()));
        SCOPED_TRACE("list " + std::to_string(i));
        CheckDrawnLines(list, *lists[size_t(i)], view, &values);
        // Its first kListLines lines whole in sight at rest, and no more.
        qsizetype inSight = 0;
        for (const ValueField* field : list->Lines())
            inSight += field->mapTo(list->viewport(), QPoint(0, field->height())).y() <= list->viewport()->height();
        EXPECT_EQ(inSight, std::min<qsizetype>(list->RowCount(), FormSheet::kListLines));
    }

    // No word over a value, nor over other words; every label whole, within the form.
    for (const ValueField* field : fields)
        values << PlaceIn(field, view);
    QList<QRect> words;
    for (const QLabel* label : view->findChildren<QLabel*>()) {
        const QRect place = DrawnPlaceIn(label, view);
        if (!label->isVisible() || place.isEmpty())
            continue;
        for (const QRect& value : values)
            EXPECT_FALSE(place.intersects(value)) << "\"" << label->text().toStdString() << "\" lies over a value";
        for (const QRect& other : words)
            EXPECT_FALSE(place.intersects(other)) << "\"" << label->text().toStdString() << "\" lies over words";
        words << place;
        EXPECT_LE(place.right(), view->width()) << label->text().toStdString();
        const int inside = label->contentsRect().width();
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "cut: " << label->text().toStdString();
        } else {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), inside) << "cut: " << label->text().toStdString();
        }
    }
    EXPECT_LE(inBox.frameGeometry().width(), inScreen->availableGeometry().width());
}

FormSheet MakeForm(ValueMaker& ioMaker, int inLength)
{
    using Kind = ValueMaker::Kind;
    FormSheet form;
    form.message = QStringLiteral("Send this mailing from a document you received?");
    form.AddSentence(QStringLiteral("Brevanto did not save this document for you: it may come from someone else. "
                                    "Sending it does what this sheet shows."));
    form.AddField(QStringLiteral("Server:"), ioMaker.Make(Kind::host, inLength), {}, FormRow::Deciding::end);
    form.AddField(QStringLiteral("Port:"), QStringLiteral("465"));
    form.AddField(QStringLiteral("User name:"), ioMaker.Make(Kind::name, inLength));
    // Lists of addresses (their domain decides), with a path and a name among them, short and long.
    for (const int count : {3, 1 + ioMaker.Pick(9)}) {
        QStringList lines;
        QStringList lineNotes;
        QList<FormRow::Deciding> deciding;
        for (int n = 0; n < count; ++n) {
            const Kind kind = n % 4 == 1 ? Kind::path : n % 4 == 3 ? Kind::name : Kind::address;
            lines << ioMaker.Make(kind, n == 0 ? inLength : 1 + ioMaker.Pick(300));
            lineNotes << (kind == Kind::path ? QStringLiteral("to every recipient:")
                          : kind == Kind::name ? QStringLiteral("    with the name:")
                                               : QString());
            deciding << (kind == Kind::address ? FormRow::Deciding::end : FormRow::Deciding::start);
        }
        form.AddList(QStringLiteral("Cc, on every message:"), lines, lineNotes, deciding);
    }
    form.AddWholeField(QStringLiteral("A copy of every message (your Include BCC Header setting) goes to:"),
                       ioMaker.Make(Kind::address, inLength), QStringLiteral("(the sender's address)"));
    form.AddWholeField(
        QStringLiteral("A preview, the server test's message and messages the servers return as undeliverable go to:"),
        ioMaker.Make(Kind::address, 1 + ioMaker.Pick(300)), QStringLiteral("(the sender's address)"));
    form.AddField(QStringLiteral("Its message is the web page:"),
                  QStringLiteral("http://") + ioMaker.Make(Kind::path, inLength));
    form.AddField(QStringLiteral("fetched from the host:"), ioMaker.Make(Kind::host, inLength),
                  QStringLiteral("which is on the Internet."), FormRow::Deciding::end);
    form.AddSentence(QStringLiteral("Your stored password for this server, port and user is used only if you click "
                                    "OK. Saving the document makes it yours."));
    return form;
}

} // namespace

TEST(FormDrawing, EachFieldDrawsWhatTheRuleSaysOnSmallAndWideScreens)
{
    LQtApplication::Instance();
    if (!ScreenSized(kScreens[0]) || !ScreenSized(kScreens[1])) {
        // The screens are the platform's, fixed when the application starts: the test runs
        // itself again on a platform that has both.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString config = ScreensConfig(dir);
        ASSERT_FALSE(config.isEmpty());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=FormDrawing.EachFieldDrawsWhatTheRuleSaysOnSmallAndWideScreens")});
        ASSERT_TRUE(child.waitForFinished(240000)) << "the test on two screens did not end";
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }
    for (const QSize size : kScreens) {
        QScreen* screen = ScreenSized(size);
        SCOPED_TRACE(QStringLiteral("screen %1x%2").arg(size.width()).arg(size.height()).toStdString());
        QWidget window;
        window.setScreen(screen);
        window.move(screen->geometry().topLeft() + QPoint(20, 20));
        window.show();
        ValueMaker maker(20261214 + uint32_t(size.width()));
        for (int length = 1; length <= 300; ++length) {
            SCOPED_TRACE("length " + std::to_string(length));
            AlertBox box(&window, QStringLiteral("Brevanto"), MakeForm(maker, length));
            box.show(); // fitted to its window's screen
            CheckDrawnForm(box, screen);
            if (testing::Test::HasFailure())
                return; // one form's faults tell it; the next ones would repeat them
        }
    }
}

// A list of thousands of lines (a received document's recipients) draws only the lines in view:
// at rest, scrolled to its end, to its middle and back, at a narrow and a wide width, each line
// in view is its own row's value under the rule, the lines fill the box, and the fields made stay
// as few as a box shows, however many lines there are.
TEST(FormDrawing, AListOfThousandsOfLinesDrawsTheLinesInViewByTheRule)
{
    LQtApplication::Instance();
    QWidget window;
    window.resize(1300, 700);
    window.show();
    ValueMaker maker(68);
    using Kind = ValueMaker::Kind;
    QStringList lines;
    QStringList notes;
    QList<FormRow::Deciding> deciding;
    constexpr int kLines = 3000;
    for (int n = 0; n < kLines; ++n) {
        const Kind kind = n % 7 == 3 ? Kind::name : Kind::address;
        // Mostly addresses of everyday length, some long enough to be cut.
        lines << maker.Make(kind, n % 5 == 0 ? 1 + maker.Pick(300) : 5 + maker.Pick(40));
        notes << (kind == Kind::name ? QStringLiteral("    with the name:") : QString());
        deciding << (kind == Kind::address ? FormRow::Deciding::end : FormRow::Deciding::start);
    }
    FormSheet form;
    form.message = QStringLiteral("Send this mailing from a document you received?");
    form.AddList(QStringLiteral("Recipients (3000, in this document's list); each gets a message at each of these "
                                "addresses (3000):"),
                 lines, notes, deciding);
    for (const int width : {360, 1240}) {
        SCOPED_TRACE("width " + std::to_string(width));
        FormView view(form, &window);
        view.FitToWidth(width);
        view.show();
        QCoreApplication::processEvents();
        ValueList* list = view.Lists().value(0);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->RowCount(), kLines);
        const FormRow& row = view.Form().rows.front();
        const auto check = [&](const char* inWhere) {
            SCOPED_TRACE(inWhere);
            QCoreApplication::processEvents();
            CheckDrawnLines(list, row, &view, nullptr);
            EXPECT_LE(view.findChildren<ValueField*>().size(), 4 * FormSheet::kListLines) << "fields made";
        };
        check("at rest");
        EXPECT_EQ(list->LineRows().value(0), 0);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        check("scrolled to the end");
        EXPECT_EQ(list->LineRows().value(list->LineRows().size() - 1), kLines - 1);
        list->ScrollToRow(kLines / 2);
        check("scrolled to the middle");
        EXPECT_EQ(list->LineRows().value(0), kLines / 2);
        for (int step = 0; step < 40; ++step)
            list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        check("paged back up");
        list->verticalScrollBar()->setValue(0);
        check("back at the top");
        EXPECT_EQ(list->LineRows().value(0), 0);
        if (testing::Test::HasFailure())
            return;
    }
}

// A field read by the keys: Home and End scroll a cut value to either end, a copy gives the value
// itself (no mark it is drawn between), losing the keys brings its deciding end back in sight,
// and Return, Escape and the keys that answer still answer the form (Return its default, Cancel).
TEST(FormDrawing, TheKeysReadAFieldCopyItsValueAndStillAnswerTheForm)
{
    LQtApplication::Instance();
    QWidget window;
    window.show();
    const QString host = QStringLiteral("smtp.victim-mail.example.") + QString::fromUtf8("א").repeated(3) +
                         QStringLiteral(".relay").repeated(40) + QStringLiteral(".attacker.example");
    for (const Qt::Key answerKey : {Qt::Key_Return, Qt::Key_Escape}) {
        FormSheet form;
        form.message = QStringLiteral("Send this mailing from a document you received?");
        form.AddField(QStringLiteral("Server:"), host, {}, FormRow::Deciding::end);
        AlertBox box(&window, QStringLiteral("Brevanto"), form);
        box.open();
        box.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        ValueField* field = box.Form()->Fields().value(0);
        ASSERT_NE(field, nullptr);
        QScrollBar* scroll = field->horizontalScrollBar();
        ASSERT_GT(scroll->maximum(), 0);
        EXPECT_EQ(scroll->value(), scroll->maximum()); // the host's end in sight
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(scroll->value(), 0);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), host);
        box.Button(kSheetOKCommand)->setFocus(); // the field loses the keys: back at rest
        EXPECT_EQ(scroll->value(), scroll->maximum());
        field->setFocus();
        QTest::keyClick(field, answerKey);
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(box.Answer(), kSheetCancelCommand);
    }
}
