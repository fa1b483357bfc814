// The Data Browser over its callbacks: item IDs, cells, editing, sorting, notifications,
// selection order and the user state.
#include "UiTestSupport.h"

#include "CFPropertyList.h"
#include "ControlLookup.h"
#include "DataBrowser.h"

#include <QHeaderView>

namespace {
class DataBrowserTest : public NibTest {
protected:
    void SetUp() override
    {
        NibTest::SetUp();
        QWidget* window = Load(QStringLiteral("Main"));
        mBrowser = qobject_cast<DataBrowser*>(ControlLookup::FindControl(window, 'CNTL', 7));
        ASSERT_NE(mBrowser, nullptr);
        DataBrowserCallbacks callbacks;
        // Item IDs are one-based indexes into mNames, and any ID outside 1..size gives
        // errDataBrowserItemNotFound. The set flag chooses between writing the cell into the
        // fixture and reading it out.
        callbacks.itemData = [this](DataBrowser*, DataBrowserItemID item, DataBrowserPropertyID property,
                                    DataBrowserItemData& data, bool set) -> OSStatus {
            if (item < 1 || item > mNames.size())
                return errDataBrowserItemNotFound;
            auto& name = mNames[item - 1];
            switch (property) {
            case 'name':
                if (set)
                    name = data.text;
                else
                    data.text = name;
                return noErr;
            // The 'indx' cell always shows the item's number, and a write to it changes nothing.
            case 'indx': data.text = QString::number(item); return noErr;
            case 'send':
                if (set)
                    mSendFlags[item - 1] = data.value;
                else
                    data.value = mSendFlags[item - 1];
                return noErr;
            // Every item but 2 says it is editable, which the editability test relies on.
            case kDataBrowserItemIsEditableProperty: data.boolean = item != 2; return noErr;
            default: return errDataBrowserPropertyNotSupported;
            }
        };
        // The comparison is a plain less-than on names, and the property is ignored. With carol,
        // alice and bob, increasing order is items 2, 3, 1.
        callbacks.compare = [this](DataBrowser*, DataBrowserItemID a, DataBrowserItemID b, DataBrowserPropertyID) {
            return mNames[a - 1] < mNames[b - 1];
        };
        callbacks.notification = [this](DataBrowser*, DataBrowserItemID item, UInt32 message) {
            // Each notification is recorded as an (item, message) pair, in the order received.
            mMessages.emplace_back(item, message);
        };
        mBrowser->SetCallbacks(callbacks);
        // Added by count alone, the items are numbered 1 to 3.
        ASSERT_EQ(mBrowser->AddItems(UInt32(mNames.size())), noErr);
    }

    QModelIndex Cell(int row, DataBrowserPropertyID property) const
    {
        // Rows follow view order, and the column is looked up by property, so Cell(0, 'name') is
        // the first row shown.
        return mBrowser->Model()->index(row, mBrowser->Model()->ColumnOf(property));
    }

    DataBrowser* mBrowser = nullptr;
    std::vector<QString> mNames{QStringLiteral("carol"), QStringLiteral("alice"), QStringLiteral("bob")};
    std::vector<SInt32> mSendFlags{1, 0, 1};
    std::vector<std::pair<DataBrowserItemID, UInt32>> mMessages;
};
} // namespace

TEST_F(DataBrowserTest, ItemsAreNumberedFromOneAndCellsComeFromTheCallback)
{
    EXPECT_EQ(mBrowser->Model()->Items(), (std::vector<DataBrowserItemID>{1, 2, 3}));
    EXPECT_EQ(mBrowser->Model()->columnCount(), 3);
    // Column 2 is titled "Name", so the 'name' column is the third. Item 2's send flag of 0 reads
    // back as Unchecked.
    EXPECT_EQ(mBrowser->Model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Name"));
    EXPECT_EQ(Cell(0, 'name').data().toString(), QStringLiteral("carol"));
    EXPECT_EQ(Cell(2, 'indx').data().toString(), QStringLiteral("3"));
    EXPECT_EQ(Cell(1, 'send').data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    // A check state written through the model reaches the callback as value 1, and an edit reaches
    // it as the name text.
    ASSERT_TRUE(mBrowser->Model()->setData(Cell(1, 'send'), int(Qt::Checked), Qt::CheckStateRole));
    ASSERT_TRUE(mBrowser->Model()->setData(Cell(0, 'name'), QStringLiteral("dave"), Qt::EditRole));
    EXPECT_EQ(mSendFlags[1], 1);
    EXPECT_EQ(mNames[0], QStringLiteral("dave"));
}

TEST_F(DataBrowserTest, EditabilityNeedsAnEditableColumnAndAWillingItem)
{
    EXPECT_TRUE(mBrowser->Model()->flags(Cell(0, 'name')) & Qt::ItemIsEditable);
    // Item 2 refuses editing even in the editable 'name' column, and 'indx' is never editable, so
    // both are needed.
    EXPECT_FALSE(mBrowser->Model()->flags(Cell(1, 'name')) & Qt::ItemIsEditable); // item 2 refuses
    EXPECT_FALSE(mBrowser->Model()->flags(Cell(0, 'indx')) & Qt::ItemIsEditable); // column not editable
    EXPECT_TRUE(mBrowser->Model()->flags(Cell(0, 'send')) & Qt::ItemIsUserCheckable);
}

TEST_F(DataBrowserTest, SortingFollowsTheCompareCallbackBothWays)
{
    ASSERT_EQ(mBrowser->SetSortProperty('name'), noErr);
    // Decreasing order gives the exact reverse, 1, 3, 2, and an unknown property is refused with
    // errDataBrowserPropertyNotFound.
    EXPECT_EQ(mBrowser->Model()->Items(), (std::vector<DataBrowserItemID>{2, 3, 1}));
    ASSERT_EQ(mBrowser->SetSortOrder(kDataBrowserOrderDecreasing), noErr);
    EXPECT_EQ(mBrowser->Model()->Items(), (std::vector<DataBrowserItemID>{1, 3, 2}));
    EXPECT_EQ(mBrowser->SetSortProperty('zzzz'), errDataBrowserPropertyNotFound);
}

TEST_F(DataBrowserTest, SelectionComesBackInViewOrderAndDoubleClickIsMessageSeven)
{
    ASSERT_EQ(mBrowser->SetSortProperty('name'), noErr); // view order 2, 3, 1
    // Sorted as 2, 3, 1, selecting {1, 2} comes back as {2, 1}. Toggling {2, 3} drops 2 and adds
    // 3, giving {3, 1}.
    mBrowser->SetSelectedItems({1, 2}, DataBrowserSetOption::assign);
    EXPECT_EQ(mBrowser->GetSelectedItems(), (std::vector<DataBrowserItemID>{2, 1}));
    mBrowser->SetSelectedItems({2, 3}, DataBrowserSetOption::toggle);
    EXPECT_EQ(mBrowser->GetSelectedItems(), (std::vector<DataBrowserItemID>{3, 1}));
    EXPECT_NE(std::find(mMessages.begin(), mMessages.end(), std::make_pair(DataBrowserItemID(3), UInt32(kDataBrowserItemSelected))),
              mMessages.end());
    // Per-item selection messages come first, and the set-changed message, for item 0, comes last.
    EXPECT_EQ(mMessages.back(), std::make_pair(DataBrowserItemID(0), UInt32(kDataBrowserSelectionSetChanged)));

    mMessages.clear();
    // Row 0 is item 2 in this order, so the double-click is reported for item 2.
    emit mBrowser->doubleClicked(Cell(0, 'name'));
    EXPECT_EQ(mMessages, (std::vector<std::pair<DataBrowserItemID, UInt32>>{{2, kDataBrowserItemDoubleClicked}}));

    mBrowser->SelectNone();
    EXPECT_TRUE(mBrowser->GetSelectedItems().empty());
    EXPECT_EQ(mBrowser->RevealItem(9, 'name', true), errDataBrowserItemNotFound);
}

TEST_F(DataBrowserTest, UserStateRoundTripsAndAMalformedOneChangesNothing)
{
    ASSERT_EQ(mBrowser->SetColumnWidth('name', 140), noErr);
    ASSERT_EQ(mBrowser->SetSortProperty('name'), noErr);
    ASSERT_EQ(mBrowser->SetSortOrder(kDataBrowserOrderDecreasing), noErr);
    // Visual and logical positions match at this point, so moving visual section 2 to 0 puts
    // 'name' first.
    mBrowser->header()->moveSection(2, 0); // 'name' first
    const CFPropertyList saved = mBrowser->GetUserState();

    // A fresh look: other widths, order and sort; then the saved state comes back whole.
    mBrowser->header()->moveSection(0, 2);
    mBrowser->SetColumnWidth('name', 60);
    mBrowser->SetSortProperty('indx');
    mBrowser->SetSortOrder(kDataBrowserOrderIncreasing);
    // The restore brings back the width, sort property, sort order and column order together, and
    // reading the state again gives exactly what was saved.
    ASSERT_EQ(mBrowser->SetUserState(saved), noErr);
    EXPECT_EQ(mBrowser->GetUserState(), saved);
    EXPECT_EQ(mBrowser->ColumnOrder().front(), DataBrowserPropertyID('name'));

    CFPropertyList::Dictionary badEntry;
    // Here the property is given as text, not as a number like 'gone' below, so this entry is
    // malformed.
    badEntry.insert(QStringLiteral("property"), CFPropertyList(QStringLiteral("name")));
    badEntry.insert(QStringLiteral("width"), CFPropertyList(10));
    CFPropertyList::Dictionary withBadColumn = saved.ToDictionary();
    withBadColumn.insert(QStringLiteral("columns"), CFPropertyList(CFPropertyList::Array{CFPropertyList(badEntry)}));
    CFPropertyList::Dictionary withBadSort = saved.ToDictionary();
    withBadSort.insert(QStringLiteral("sortOrder"), CFPropertyList(QStringLiteral("down")));
    CFPropertyList::Dictionary columnsNotArray = saved.ToDictionary();
    columnsNotArray.insert(QStringLiteral("columns"), CFPropertyList(3));
    // Each of these is refused with paramErr: a plain string, an empty array, a bad column entry,
    // a text sort order, and columns that are not an array. The state read back afterwards still
    // equals saved, so nothing was partly applied.
    for (const CFPropertyList& malformed :
         {CFPropertyList(QStringLiteral("state")), CFPropertyList(CFPropertyList::Array{}),
          CFPropertyList(withBadColumn), CFPropertyList(withBadSort), CFPropertyList(columnsNotArray)}) {
        EXPECT_EQ(mBrowser->SetUserState(malformed), paramErr);
        EXPECT_EQ(mBrowser->GetUserState(), saved);
    }

    // Unknown columns are passed over; the rest applies.
    CFPropertyList::Dictionary unknownColumn;
    // The column 'gone' does not exist, so its entry is skipped, while the sort order in the same
    // state is still applied and the call returns noErr.
    unknownColumn.insert(QStringLiteral("property"), CFPropertyList(qint64('gone')));
    unknownColumn.insert(QStringLiteral("width"), CFPropertyList(50));
    CFPropertyList::Dictionary partial;
    partial.insert(QStringLiteral("columns"), CFPropertyList(CFPropertyList::Array{CFPropertyList(unknownColumn)}));
    partial.insert(QStringLiteral("sortOrder"), CFPropertyList(int(kDataBrowserOrderIncreasing)));
    EXPECT_EQ(mBrowser->SetUserState(CFPropertyList(partial)), noErr);
    EXPECT_EQ(mBrowser->GetSortOrder(), kDataBrowserOrderIncreasing);
}

TEST_F(DataBrowserTest, WidthLimitsHoldAgainstTheUser)
{
    ASSERT_EQ(mBrowser->SetColumnWidthLimits('indx', 20, 40), noErr);
    // A user resize to 300 is held at the 40 maximum. Limits whose minimum exceeds their maximum
    // give paramErr.
    mBrowser->header()->resizeSection(mBrowser->Model()->ColumnOf('indx'), 300);
    int width = 0;
    ASSERT_EQ(mBrowser->GetColumnWidth('indx', &width), noErr);
    EXPECT_EQ(width, 40);
    EXPECT_EQ(mBrowser->SetColumnWidthLimits('indx', 50, 10), paramErr);
}

TEST_F(DataBrowserTest, AddedItemsTakeTheirPlaceInTheSortOrder)
{
    const auto items = [this] { return mBrowser->Model()->Items(); };
    mBrowser->SetSortProperty('name');
    ASSERT_EQ(items(), (std::vector<DataBrowserItemID>{2, 3, 1})); // alice, bob, carol
    mNames.push_back(QStringLiteral("dora"));
    mNames.push_back(QStringLiteral("aaron"));
    DataBrowserItemID dora = 4;
    // With a sort set, a new item is placed by the comparison: dora goes after carol, and aaron
    // goes first.
    mBrowser->AddItems(1, &dora);
    EXPECT_EQ(items(), (std::vector<DataBrowserItemID>{2, 3, 1, 4}));
    DataBrowserItemID aaron = 5;
    mBrowser->AddItems(1, &aaron);
    EXPECT_EQ(items(), (std::vector<DataBrowserItemID>{5, 2, 3, 1, 4}));
    // A sorted value that changed: the next addition sorts the whole list again.
    mNames[3] = QStringLiteral("abe");
    // Item 4 is renamed abe and updated but keeps its place until zed is added. The list is then
    // sorted again, putting 4 right after aaron (5).
    mBrowser->UpdateItems({4}, 'name');
    mNames.push_back(QStringLiteral("zed"));
    DataBrowserItemID zed = 6;
    mBrowser->AddItems(1, &zed);
    EXPECT_EQ(items(), (std::vector<DataBrowserItemID>{5, 4, 2, 3, 1, 6}));
}

TEST_F(DataBrowserTest, AddedItemsAreListedOnceAndRowsFollowTheList)
{
    struct Case {
        const char* what;
        std::vector<DataBrowserItemID> added;
        std::vector<DataBrowserItemID> listed;
    };
    // The list starts as 1, 2, 3. In the first case 2 and 1 are skipped as already listed, 0 is
    // skipped, and 5 is kept once, so 5 and 4 are appended in the order given.
    const std::vector<Case> cases{
        {"already listed, repeated or 0: each new one once", {2, 5, 0, 5, 4, 1}, {1, 2, 3, 5, 4}},
        {"counted up past the list", {4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        {"counted up, but not past the list", {3, 4}, {1, 2, 3, 4}},
        {"nothing new", {3, 1}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mBrowser->RemoveAllItems();
        ASSERT_EQ(mBrowser->AddItems(3), noErr);
        ASSERT_EQ(mBrowser->AddItems(UInt32(c.added.size()), c.added.data()), noErr);
        EXPECT_EQ(mBrowser->Model()->Items(), c.listed);
        // The model's row count and CountItems must both match the listed items.
        EXPECT_EQ(mBrowser->Model()->rowCount(), int(c.listed.size()));
        EXPECT_EQ(mBrowser->CountItems(), UInt32(c.listed.size()));
    }
}
