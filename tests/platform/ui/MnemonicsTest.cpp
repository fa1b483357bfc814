// The underlined letters of a window's buttons and of the menu titles: one letter per button,
// never shared within a window, the program's texts read back without the mark.
#include "UiTestSupport.h"

#include "ControlValues.h"
#include "Mnemonics.h"

#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QSet>

namespace {

QChar MarkedLetter(const QString& inText)
{
    const qsizetype at = inText.indexOf(QLatin1Char('&'));
    return at >= 0 && at + 1 < inText.size() ? inText.at(at + 1).toLower() : QChar();
}

} // namespace

TEST(Mnemonics, EachButtonOfAWindowGetsALetterOfItsOwn)
{
    LMainContext::Get();
    QWidget window;
    const QStringList texts = {"Send", "Save", "Schedule...", "Select Recipients...", "S", "&Keep", "1"};
    QList<QAbstractButton*> buttons;
    for (const QString& text : texts)
        buttons << new QPushButton(text, &window);
    buttons << new QCheckBox(QStringLiteral("Simulate Send"), &window);
    Mnemonics::AssignInWindow(&window);

    QSet<QChar> letters;
    for (QAbstractButton* button : buttons) {
        const QChar letter = MarkedLetter(button->text());
        if (letter.isNull())
            continue;
        EXPECT_FALSE(letters.contains(letter)) << button->text().toStdString();
        letters.insert(letter);
    }
    EXPECT_EQ(buttons[0]->text(), "&Send") << "a word's first letter first";
    EXPECT_EQ(buttons[1]->text(), "S&ave");
    EXPECT_EQ(buttons[3]->text(), "Select &Recipients...");
    EXPECT_EQ(buttons[4]->text(), "S") << "no letter left: no mark";
    EXPECT_EQ(buttons[5]->text(), "&Keep") << "a mark already there stays";
    EXPECT_EQ(CopyControlTitleAsCFString(buttons[3]), "Select Recipients...") << "the program reads its own text";

    // A title the program changes gets a free letter again.
    SetControlTitleWithCFString(buttons[0], QStringLiteral("Pause"));
    EXPECT_EQ(GetControlText(buttons[0]), "Pause");
    EXPECT_FALSE(MarkedLetter(buttons[0]->text()).isNull());
    EXPECT_NE(MarkedLetter(buttons[0]->text()), MarkedLetter(buttons[1]->text()));

    // Outside a window given letters, nothing is added.
    QWidget plain;
    auto* lone = new QPushButton(QStringLiteral("Lone"), &plain);
    SetControlTitleWithCFString(lone, QStringLiteral("Alone"));
    EXPECT_EQ(lone->text(), "Alone");
}

TEST(Mnemonics, MenuTitlesShareNoLetterAndAmpersandsStayLiteral)
{
    LMainContext::Get();
    QMenu brevanto(QStringLiteral("Brevanto")), file(QStringLiteral("File")), edit(QStringLiteral("Edit")),
        mailing(QStringLiteral("Mailing")), help(QStringLiteral("Help"));
    Mnemonics::AssignInMenuTitles({&brevanto, &file, &edit, &mailing, &help});
    EXPECT_EQ(file.title(), "&File");
    EXPECT_EQ(edit.title(), "&Edit");
    EXPECT_EQ(mailing.title(), "&Mailing");
    EXPECT_EQ(help.title(), "&Help");
    Mnemonics::AssignInMenuTitles({&brevanto, &file, &edit, &mailing, &help});
    EXPECT_EQ(file.title(), "&File") << "assigning again changes nothing";
    EXPECT_EQ(Mnemonics::Plain("Tom &&& Jerry"), "Tom & Jerry");
}

// A menu's items get letters of their own menu when it opens, after the program has named them:
// items added or renamed since get one at the next opening, and so do a submenu's.
TEST(Mnemonics, MenuItemsGetLettersOfTheirMenuEachTimeItOpens)
{
    LMainContext::Get();
    QMenu file(QStringLiteral("File"));
    QMenu recent(QStringLiteral("Open Recent"));
    QAction* open = file.addAction(QStringLiteral("Open..."));
    file.addMenu(&recent);
    QAction* close = file.addAction(QStringLiteral("Close"));
    file.addSeparator();
    QAction* save = file.addAction(QStringLiteral("Save"));
    QAction* kept = file.addAction(QStringLiteral("Sa&ve As..."));
    QAction* undo = file.addAction(QStringLiteral("Undo"));
    // The program renames an item just before its menu shows (connected first).
    QObject::connect(&file, &QMenu::aboutToShow, &file, [undo] { undo->setText(QStringLiteral("Undo Typing")); });
    Mnemonics::AssignInMenuItemsWhenShown(&file);
    Mnemonics::AssignInMenuItemsWhenShown(&file);  // once is enough

    emit file.aboutToShow();
    EXPECT_EQ(open->text(), "&Open...");
    EXPECT_EQ(recent.menuAction()->text(), "Open &Recent");
    EXPECT_EQ(close->text(), "&Close");
    EXPECT_EQ(save->text(), "&Save");
    EXPECT_EQ(kept->text(), "Sa&ve As...") << "a mark already there stays";
    EXPECT_EQ(undo->text(), "&Undo Typing") << "the name given as the menu opened";
    QSet<QChar> letters;
    for (QAction* item : file.actions()) {
        if (item->isSeparator())
            continue;
        const QChar letter = MarkedLetter(item->text());
        EXPECT_FALSE(letter.isNull()) << item->text().toStdString();
        EXPECT_FALSE(letters.contains(letter)) << item->text().toStdString();
        letters.insert(letter);
    }

    QAction* first = recent.addAction(QStringLiteral("Spring.bvto"));
    QAction* second = recent.addAction(QStringLiteral("Summer.bvto"));
    QAction* named = recent.addAction(Mnemonics::Literal(QStringLiteral("Q&A.bvto")));
    emit recent.aboutToShow();
    EXPECT_EQ(first->text(), "&Spring.bvto");
    EXPECT_EQ(second->text(), "Summer.&bvto") << "letters are per menu: S is taken in this one";
    EXPECT_EQ(named->text(), "&Q&&A.bvto") << "a name's own ampersand is no mark";
    EXPECT_EQ(Mnemonics::Plain(named->text()), "Q&A.bvto");
}

// A drawer made from a nib of its own got its letters alone; docked in its window, its buttons
// take letters the window's buttons do not have, so that Alt+A is not both "Attachments" and
// "Attach Page" (Qt would only move the focus between them).
TEST(Mnemonics, ADockedPanelSharesNoLetterWithItsWindow)
{
    LMainContext::Get();
    QWidget window;
    auto* attachments = new QPushButton(QStringLiteral("Attachments"), &window);
    auto* options = new QPushButton(QStringLiteral("Options"), &window);
    Mnemonics::AssignInWindow(&window);
    QWidget drawer;
    auto* attach = new QPushButton(QStringLiteral("Attach Page"), &drawer);
    auto* clear = new QPushButton(QStringLiteral("Clear"), &drawer);
    Mnemonics::AssignInWindow(&drawer);
    ASSERT_EQ(MarkedLetter(attach->text()), MarkedLetter(attachments->text()));

    drawer.setParent(&window);
    Mnemonics::AssignInDockedPanel(&drawer);
    EXPECT_EQ(attachments->text(), "&Attachments");
    EXPECT_EQ(options->text(), "&Options");
    EXPECT_EQ(attach->text(), "Attach &Page");
    EXPECT_EQ(clear->text(), "&Clear");
}
