/*
 * Keeps the rows of a browser list as item IDs alongside its column descriptions, and reads each
 * cell on demand through the browser's item-data callback via Fetch. AddItems, RemoveItems and
 * UpdateItems change the rows and emit Qt's matching insert, remove, reset or dataChanged signals.
 * mSorted records whether the rows still stand in sort order, so an append that keeps the order
 * can skip Sort. Sort reorders the IDs with Less and moves Qt's persistent indexes along with
 * their items; data, setData and flags turn roles into callback reads and writes.
 */
#include "DataBrowserModel.h"

#include "DataBrowser.h"

#include <algorithm>
#include <functional>
#include <set>
#include <unordered_set>

DataBrowserModel::DataBrowserModel(DataBrowser* inBrowser)
    : QAbstractTableModel(inBrowser)
    , mBrowser(inBrowser)
{
}

void DataBrowserModel::SetColumns(std::vector<DataBrowserColumn> inColumns)
{
    // A reset, not column inserts: every index Qt holds changes meaning when the columns are
    // replaced.
    beginResetModel();
    mColumns = std::move(inColumns);
    endResetModel();
}

int DataBrowserModel::ColumnOf(DataBrowserPropertyID inProperty) const
{
    // When two columns share a property, the first one wins.
    for (size_t column = 0; column < mColumns.size(); ++column) {
        if (mColumns[column].property == inProperty)
            return int(column);
    }
    return -1;
}

DataBrowserColumn* DataBrowserModel::Column(DataBrowserPropertyID inProperty)
{
    const int column = ColumnOf(inProperty);
    return column < 0 ? nullptr : &mColumns[size_t(column)];
}

void DataBrowserModel::AddItems(std::vector<DataBrowserItemID> inItems)
{
    // Items already listed, or given twice, are added once; a set keeps this linear for lists
    // of many thousand rows. Items counted up from past every listed one, as a list refreshed
    // with its rows 1 to n gives them, are all new: they need no set, and no copy either (each
    // fresh page of a list of 100,000 rows costs a page fault).
    const auto listedMost = std::max_element(mItems.begin(), mItems.end());
    const DataBrowserItemID floor = listedMost == mItems.end() ? 0 : *listedMost;
    // adjacent_find with greater_equal finds the first pair that does not strictly rise, so
    // finding none means every ID is larger than the one before. Example: with IDs up to 7 listed,
    // 8, 9, 10 counts as counted up; 8, 8, 9 does not and goes through FreshItems.
    const bool countedUp = !inItems.empty() && inItems.front() > floor &&
        std::adjacent_find(inItems.begin(), inItems.end(), std::greater_equal<>()) == inItems.end();
    if (!countedUp)
        inItems = FreshItems(inItems);
    if (inItems.empty())
        return;
    const size_t firstNew = mItems.size();
    // Qt needs the rows announced before they are stored: adding 3 items to 5 rows announces rows
    // 5 to 7.
    beginInsertRows(QModelIndex(), int(firstNew), int(firstNew + inItems.size()) - 1);
    if (mItems.empty())
        mItems = std::move(inItems);
    else
        mItems.insert(mItems.end(), inItems.begin(), inItems.end());
    endInsertRows();
    // With no sort property the rows simply stay in arrival order; otherwise a sort runs only when
    // the new rows break the order.
    if (mSortProperty == 0)
        mSorted = false;
    else if (!AppendedInOrder(firstNew))
        Sort();
}

// The items of `inItems` that are neither listed nor 0, each once, in their order.
std::vector<DataBrowserItemID> DataBrowserModel::FreshItems(const std::vector<DataBrowserItemID>& inItems) const
{
    // Seeded with the listed IDs, so inserting an ID already listed, or one given twice, fails and
    // that ID is skipped.
    std::unordered_set<DataBrowserItemID> listed(mItems.begin(), mItems.end());
    listed.reserve(mItems.size() + inItems.size());
    std::vector<DataBrowserItemID> fresh;
    fresh.reserve(inItems.size());
    for (DataBrowserItemID item : inItems) {
        if (item != 0 && listed.insert(item).second)
            fresh.push_back(item);
    }
    return fresh;
}

// True when the list was in increasing order and the items from `inFirstNew` on follow it in
// that order, as rows appended in their own order do: sorting would change nothing then.
bool DataBrowserModel::AppendedInOrder(size_t inFirstNew) const
{
    if (mSortOrder != kDataBrowserOrderIncreasing || !mSorted)
        return false;
    // Starting at inFirstNew compares the first new row with the last old one: old [a, b] and new
    // [c] check c against b. The max with 1 keeps index - 1 in range when the list was empty.
    for (size_t index = std::max<size_t>(inFirstNew, 1); index < mItems.size(); ++index) {
        if (Less(mItems[index], mItems[index - 1]))
            return false;
    }
    return true;
}

void DataBrowserModel::RemoveItems(const std::vector<DataBrowserItemID>& inItems)
{
    // An empty list means all rows: one reset instead of removing rows one at a time, and an empty
    // list counts as sorted.
    if (inItems.empty()) {
        beginResetModel();
        mItems.clear();
        endResetModel();
        mSorted = true;
        return;
    }
    // Each row is looked up anew because every erase shifts the rows after it; IDs that are not
    // listed are skipped.
    for (DataBrowserItemID item : inItems) {
        const int row = RowOf(item);
        if (row < 0)
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        mItems.erase(mItems.begin() + row);
        endRemoveRows();
    }
}

int DataBrowserModel::RowOf(DataBrowserItemID inItem) const
{
    const auto found = std::find(mItems.begin(), mItems.end(), inItem);
    return found == mItems.end() ? -1 : int(found - mItems.begin());
}

void DataBrowserModel::UpdateItems(const std::vector<DataBrowserItemID>& inItems, DataBrowserPropertyID inProperty)
{
    if (mItems.empty() || mColumns.empty())
        return;
    // Clearing mSorted makes the next AddItems sort again instead of taking the rows as still
    // ordered.
    if (inProperty == 0 || inProperty == mSortProperty)
        mSorted = false; // the values it was sorted by may have changed
    const int column = ColumnOf(inProperty);
    // A property with no column refreshes every column of each row: with 3 columns, columns 0 to
    // 2.
    const int first = column < 0 ? 0 : column;
    const int last = column < 0 ? int(mColumns.size()) - 1 : column;
    // No items given means every row, covered by one signal over the whole table.
    if (inItems.empty()) {
        emit dataChanged(index(0, first), index(int(mItems.size()) - 1, last));
        return;
    }
    for (DataBrowserItemID item : inItems) {
        const int row = RowOf(item);
        if (row >= 0)
            emit dataChanged(index(row, first), index(row, last));
    }
}

bool DataBrowserModel::Fetch(DataBrowserItemID inItem, DataBrowserPropertyID inProperty,
                             DataBrowserItemData& outData) const
{
    const auto& callback = mBrowser->Callbacks().itemData;
    // No callback, or any non-zero answer from it, counts as no data.
    return callback && callback(mBrowser, inItem, inProperty, outData, false) == noErr;
}

bool DataBrowserModel::Less(DataBrowserItemID inA, DataBrowserItemID inB) const
{
    const auto& compare = mBrowser->Callbacks().compare;
    if (compare)
        return compare(mBrowser, inA, inB, mSortProperty);
    DataBrowserItemData a;
    DataBrowserItemData b;
    Fetch(inA, mSortProperty, a);
    Fetch(inB, mSortProperty, b);
    // Two cells without text are ordered by their numbers; otherwise text decides, compared in the
    // user's locale.
    if (a.text.isEmpty() && b.text.isEmpty())
        return a.value < b.value;
    return a.text.localeAwareCompare(b.text) < 0;
}

void DataBrowserModel::SetSort(DataBrowserPropertyID inProperty, UInt16 inOrder)
{
    mSortProperty = inProperty;
    // Any order other than decreasing is taken as increasing.
    mSortOrder = inOrder == kDataBrowserOrderDecreasing ? kDataBrowserOrderDecreasing : kDataBrowserOrderIncreasing;
    Sort();
}

void DataBrowserModel::Sort()
{
    if (mSortProperty == 0)
        return;
    // This is set before the size test, so an empty or one-row list also counts as sorted.
    mSorted = true;
    if (mItems.size() < 2)
        return;
    emit layoutAboutToBeChanged();
    // Persistent indexes are remembered as item IDs, so each one can be moved to the row where its
    // item lands.
    const QModelIndexList before = persistentIndexList();
    std::vector<DataBrowserItemID> beforeItems;
    for (const QModelIndex& index : before)
        beforeItems.push_back(mItems[size_t(index.row())]);
    std::stable_sort(mItems.begin(), mItems.end(),
                     [this](DataBrowserItemID a, DataBrowserItemID b) { return Less(a, b); });
    // Decreasing order is the increasing sort reversed, so items that compare equal also come out
    // in reverse of their stable order.
    if (mSortOrder == kDataBrowserOrderDecreasing)
        std::reverse(mItems.begin(), mItems.end());
    QModelIndexList after;
    for (size_t i = 0; i < beforeItems.size(); ++i)
        after.append(index(RowOf(beforeItems[i]), before[qsizetype(i)].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

int DataBrowserModel::rowCount(const QModelIndex& inParent) const
{
    return inParent.isValid() ? 0 : int(mItems.size());
}

int DataBrowserModel::columnCount(const QModelIndex& inParent) const
{
    return inParent.isValid() ? 0 : int(mColumns.size());
}

QVariant DataBrowserModel::data(const QModelIndex& inIndex, int inRole) const
{
    if (!inIndex.isValid() || size_t(inIndex.row()) >= mItems.size() || size_t(inIndex.column()) >= mColumns.size())
        return QVariant();
    const DataBrowserColumn& column = mColumns[size_t(inIndex.column())];
    const DataBrowserItemID item = mItems[size_t(inIndex.row())];
    // A check-box column answers only the check state. Other columns answer display and edit text,
    // and an icon-and-text column also answers its icon.
    const bool wanted = column.kind == DataBrowserColumnKind::checkBox
                            ? inRole == Qt::CheckStateRole
                            : inRole == Qt::DisplayRole || inRole == Qt::EditRole
                                  || (inRole == Qt::DecorationRole && column.kind == DataBrowserColumnKind::iconAndText);
    if (!wanted)
        return QVariant();
    DataBrowserItemData cell;
    if (!Fetch(item, column.property, cell))
        return QVariant();
    if (inRole == Qt::CheckStateRole)
        return cell.value == 2 ? Qt::PartiallyChecked : cell.value ? Qt::Checked : Qt::Unchecked;
    if (inRole == Qt::DecorationRole)
        return cell.icon;
    return cell.text;
}

bool DataBrowserModel::setData(const QModelIndex& inIndex, const QVariant& inValue, int inRole)
{
    if (!inIndex.isValid() || size_t(inIndex.row()) >= mItems.size())
        return false;
    const auto& callback = mBrowser->Callbacks().itemData;
    if (!callback)
        return false;
    const DataBrowserColumn& column = mColumns[size_t(inIndex.column())];
    DataBrowserItemData cell;
    // Only fully checked writes 1, so a partially checked state is written back as 0.
    if (inRole == Qt::CheckStateRole)
        cell.value = inValue.toInt() == Qt::Checked ? 1 : 0;
    else if (inRole == Qt::EditRole)
        cell.text = inValue.toString();
    else
        return false;
    // The view hears of the change only when the callback accepts the write.
    if (callback(mBrowser, mItems[size_t(inIndex.row())], column.property, cell, true) != noErr)
        return false;
    emit dataChanged(inIndex, inIndex);
    return true;
}

Qt::ItemFlags DataBrowserModel::flags(const QModelIndex& inIndex) const
{
    if (!inIndex.isValid() || size_t(inIndex.column()) >= mColumns.size())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    const DataBrowserColumn& column = mColumns[size_t(inIndex.column())];
    if (!column.editable)
        return flags;
    // An editable column asks the item; an item that answers nothing is editable.
    DataBrowserItemData editable;
    editable.boolean = true;
    const DataBrowserItemID item = mItems[size_t(inIndex.row())];
    if (Fetch(item, kDataBrowserItemIsEditableProperty, editable) && !editable.boolean)
        return flags;
    // An editable check-box column is toggled by the user, not typed into.
    return flags | (column.kind == DataBrowserColumnKind::checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

QVariant DataBrowserModel::headerData(int inSection, Qt::Orientation inOrientation, int inRole) const
{
    if (inOrientation != Qt::Horizontal || inRole != Qt::DisplayRole || inSection < 0
        || size_t(inSection) >= mColumns.size())
        return QVariant();
    return mColumns[size_t(inSection)].title;
}
