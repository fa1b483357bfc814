// Nibs by name, the registrar's refusal of unknown classes, and control lookup by ID.
#include "UiTestSupport.h"

#include "ControlLookup.h"
#include "ControlValues.h"
#include "Drawer.h"
#include "NibRegistrar.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

TEST_F(NibTest, MissingNibIsFileNotFound)
{
    std::unique_ptr<NibLoader> nib;
    // A nib name with no file gives fnfErr and leaves the out-pointer null.
    EXPECT_EQ(NibLoader::CreateNibReference(QStringLiteral("NoSuchNib"), nib), fnfErr);
    EXPECT_EQ(nib, nullptr);
}

TEST_F(NibTest, MissingWindowIsNullWithAnError)
{
    EXPECT_EQ(mNib->CreateWindow(QStringLiteral("NoSuchWindow")), nullptr);
    // LastError names what was asked for, so a failed load can be traced to the missing window.
    EXPECT_TRUE(mNib->LastError().contains(QStringLiteral("NoSuchWindow")));
    EXPECT_EQ(mNib->CreateMenu(QStringLiteral("NoSuchMenu")), nullptr);
}

TEST_F(NibTest, UnregisteredPromotedClassFailsTheLoadInsteadOfFallingBack)
{
    // A promoted class with no registered factory fails the whole window, and LastError names that
    // class.
    EXPECT_EQ(mNib->CreateWindow(QStringLiteral("Unregistered")), nullptr);
    EXPECT_TRUE(mNib->LastError().contains(QStringLiteral("NoSuchWell"))) << mNib->LastError().toStdString();

    // The factory is registered under the class name and a four-character code, and gets the
    // parent the nib places the widget in.
    NibRegistrar::Get().RegisterWidget(QStringLiteral("NoSuchWell"), 'NSWl',
                                       [](QWidget* parent) { return new QLabel(QStringLiteral("well"), parent); });
    QWidget* window = Load(QStringLiteral("Unregistered"));
    ASSERT_NE(window, nullptr);
    // The widget the factory built is found by its control ID and still carries the text the
    // factory gave it.
    auto* well = qobject_cast<QLabel*>(ControlLookup::FindControl(window, 'CNTL', 20));
    ASSERT_NE(well, nullptr);
    EXPECT_EQ(well->text(), QStringLiteral("well"));
    EXPECT_EQ(NibRegistrar::Get().ClassNameOf('NSWl'), QStringLiteral("NoSuchWell"));
    // Unregistering also drops the code's mapping, so ClassNameOf gives an empty string and later
    // tests see no leftover class.
    NibRegistrar::Get().UnregisterWidget(QStringLiteral("NoSuchWell"));
    EXPECT_TRUE(NibRegistrar::Get().ClassNameOf('NSWl').isEmpty());
}

// Qt's loader would load every Designer plugin it finds (the Quick widget plugin brings in Qt
// Quick and QML at start-up); the program's windows need none, and the plugins Qt itself
// finds later (platform, image formats) still come from the same library paths.
TEST_F(NibTest, WindowsLoadNoDesignerPluginAndKeepTheLibraryPaths)
{
    // The paths are taken before any load, so the check below shows that loading two windows
    // leaves them as they were.
    const QStringList paths = QCoreApplication::libraryPaths();
    ASSERT_NE(Load(QStringLiteral("Main")), nullptr);
    ASSERT_NE(Load(QStringLiteral("Sheet")), nullptr);
    EXPECT_EQ(QCoreApplication::libraryPaths(), paths);
    // /proc/self/maps lists every file mapped into this process; no path with /designer/ means no
    // Designer plugin was loaded.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("/designer/"));
}

TEST_F(NibTest, ControlsAreFoundByIDWithBlanksEscaped)
{
    QWidget* window = Load(QStringLiteral("Main"));
    ControlRef field = nullptr;
    const ControlID cc{'CC  ', 0};
    EXPECT_EQ(GetControlByID(window, &cc, &field), noErr);
    EXPECT_NE(qobject_cast<QLineEdit*>(field), nullptr);
    // The signature's blanks appear as underscores in the object name, followed by a colon and the
    // numeric ID.
    EXPECT_EQ(field->objectName(), QStringLiteral("CC__:0"));
    EXPECT_EQ(ControlLookup::NibWindowName(window), QStringLiteral("Main"));
}

TEST_F(NibTest, MissingControlIsParamErrNullAndRecorded)
{
    QWidget* window = Load(QStringLiteral("Main"));
    ControlLookup::ClearMisses();
    // A non-null start value proves the failed lookup writes nullptr rather than leaving the
    // pointer as it was.
    ControlRef control = window; // must be overwritten
    EXPECT_EQ(ControlLookup::GetControlByID(window, ControlID{'CNTL', 999}, &control), paramErr);
    EXPECT_EQ(control, nullptr);
    EXPECT_EQ(ControlLookup::FindControl(nullptr, 'CNTL', 1), nullptr);
    const auto misses = ControlLookup::Misses();
    // Both failed lookups are recorded, the one with a null window included, and the first one
    // keeps the window's nib name, signature and ID.
    ASSERT_EQ(misses.size(), 2u);
    EXPECT_EQ(misses[0].window, QStringLiteral("Main"));
    EXPECT_EQ(misses[0].id.signature, OSType('CNTL'));
    EXPECT_EQ(misses[0].id.id, 999);
}

TEST_F(NibTest, LookupStaysInsideItsWindowWhenAnotherNibWindowIsEmbedded)
{
    QWidget* window = Load(QStringLiteral("Main"));
    QWidget* drawer = Load(QStringLiteral("Drawer"));
    // Embedding the drawer puts a second 'CNTL' 1 under the window's widget tree.
    ASSERT_EQ(Drawer::SetDrawerParent(drawer, window), noErr);
    // Both windows have a 'CNTL' 1; each lookup finds its own.
    EXPECT_EQ(CopyControlTitleAsCFString(ControlLookup::FindControl(window, 'CNTL', 1)), QStringLiteral("Send"));
    EXPECT_EQ(CopyControlTitleAsCFString(ControlLookup::FindControl(drawer, 'CNTL', 1)),
              QStringLiteral("Drawer caption"));
}

TEST_F(NibTest, ManyControlsAreFoundInOneWalkAsEachAlone)
{
    QWidget* window = Load(QStringLiteral("Main"));
    QWidget* drawer = Load(QStringLiteral("Drawer"));
    ASSERT_EQ(Drawer::SetDrawerParent(drawer, window), noErr);
    // The drawer's 'CNTL' 1 repeats the window's; an ID asked twice; one that is nowhere.
    const std::vector<ControlID> ids = {{'CNTL', 1}, {'CC  ', 0}, {'CNTL', 999}, {'CNTL', 1}, {'CNTL', 9}};
    ControlLookup::ClearMisses();
    const std::vector<ControlRef> controls = ControlLookup::FindControls(window, ids);
    // The misses are read before the per-ID comparisons below, because FindControl records misses
    // of its own, as the test above shows.
    const auto misses = ControlLookup::Misses();
    ASSERT_EQ(controls.size(), ids.size());
    // FindControls gives one entry per ID, in the order asked, each equal to what FindControl
    // finds alone, with null where nothing matches.
    for (size_t index = 0; index < ids.size(); ++index)
        EXPECT_EQ(controls[index], ControlLookup::FindControl(window, ids[index].signature, ids[index].id)) << index;
    EXPECT_EQ(CopyControlTitleAsCFString(controls[0]), QStringLiteral("Send"));
    EXPECT_EQ(controls[3], controls[0]);
    // Of the five IDs only 999 is missing, and the repeated 'CNTL' 1 adds no second miss.
    ASSERT_EQ(misses.size(), 1u);
    EXPECT_EQ(misses[0].window, QStringLiteral("Main"));
    EXPECT_EQ(misses[0].id.id, 999);
    // A null window gives one null per ID rather than an empty vector.
    EXPECT_EQ(ControlLookup::FindControls(nullptr, {{'CNTL', 1}}), std::vector<ControlRef>{nullptr});
}

TEST_F(NibTest, TopLevelMenuFileIsANibMenuWithItemCommands)
{
    // CreateMenu hands over a menu with no parent, which unique_ptr deletes.
    std::unique_ptr<QMenu> menu(mNib->CreateMenu(QStringLiteral("ContextMenu")));
    ASSERT_NE(menu, nullptr) << mNib->LastError().toStdString();
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_TRUE(menu->actions()[1]->isSeparator());
    // Each item's command is kept in the action's "command" property as four-character text.
    EXPECT_EQ(menu->actions()[2]->property("command").toString(), QStringLiteral("DELE"));
    EXPECT_EQ(mNib->CreateWindow(QStringLiteral("ContextMenu")), nullptr); // a menu is no window
}
