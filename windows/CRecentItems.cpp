/*
 * Keeps the recent-document list from CFileItems under kRecentItemsKey, with room for kCapacity
 * entries, and mirrors it as an "Open Recent" submenu whose items send one command per slot. Each
 * AddItem rebuilds the submenu, and each rebuild first tries to hang it on the menu bar until that
 * succeeds once. A chosen command maps back to its slot, and its document opens only if the file
 * still exists.
 */
#include "CRecentItems.h"

#include "CBrevantoWindow.h"
#include "MenuBar.h"
#include "Mnemonics.h"
#include "PreferenceGetters.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

CRecentItems::CRecentItems()
    : CFileItems(QString::fromUtf8(kRecentItemsKey), kCapacity)
    , mMenu(new QMenu(QStringLiteral("Open Recent")))
{
    Rebuild();
}

CRecentItems::~CRecentItems()
{
    // The menu bar's item lets go of the submenu before it goes.
    for (QMenu* menu : MenuBar::Get().Menus()) {
        for (QAction* item : menu->actions()) {
            if (item->menu() == mMenu)
                item->setMenu(nullptr);
        }
    }
    delete mMenu;
}

CFileItems* CRecentItems::New() { return new CRecentItems; }

void CRecentItems::AddItem(const FSRef& ref)
{
    CFileItems::AddItem(ref);
    Rebuild();
}

void CRecentItems::AttachMenu()
{
    if (!mAttached && mMenu)
        mAttached = MenuBar::Get().SetRecentItemsMenu(mMenu);
}

OSErr CRecentItems::Rebuild()
{
    // Attaching here, and not only in the constructor, retries on every rebuild until the menu bar
    // accepts the submenu.
    AttachMenu();
    if (!mMenu)
        return paramErr;
    mMenu->clear();
    OSErr result = noErr;
    // A slot whose reference fails is skipped but its error is kept, so the caller gets the last
    // failure while the other documents still appear.
    for (SInt32 slot = 0; slot < Count(); ++slot) {
        FSRef ref;
        const OSErr error = GetItemRef(slot, ref);
        if (error != noErr) {
            result = error; // a document that is gone has no item
            continue;
        }
        const QString path = QString::fromStdString(ref.path);
        QAction* item = MenuBar::AppendItem(mMenu, Mnemonics::Literal(QFileInfo(path).fileName()), SlotCommand(slot));
        item->setToolTip(path);
    }
    mMenu->setToolTipsVisible(true);
    return result;
}

bool CRecentItems::FindItemIndex(CommandT inCommand, SInt32& outIndex) const
{
    // Slot commands are consecutive from SlotCommand(0), so the slot is the offset: SlotCommand(0)
    // + 3 gives slot 3. The range check uses kCapacity, not Count.
    const SInt32 slot = SInt32(inCommand) - SInt32(SlotCommand(0));
    if (slot < 0 || slot >= kCapacity)
        return false;
    outIndex = slot;
    return true;
}

bool CRecentItems::OpenItem(CommandT inCommand)
{
    SInt32 slot = 0;
    if (!FindItemIndex(inCommand, slot))
        return false;
    FSRef ref;
    if (slot < Count() && GetItemRef(slot, ref) == noErr && QFileInfo::exists(QString::fromStdString(ref.path)))
        CBrevantoWindow::OpenDocumentFile(QString::fromStdString(ref.path));
    // Returns true for any slot command, even an empty slot or a vanished file, so the command
    // counts as handled.
    return true;
}
