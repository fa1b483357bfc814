/*
 * Presents a flat, sortable, multi-select list of item IDs as a QTreeView over a DataBrowserModel,
 * through calls that return OSStatus codes. The model holds the items, columns, sort state and row
 * lookups. The view keeps header widths, selection and drag and drop, and reports user actions
 * through the notification callback in DataBrowserCallbacks. Columns come from SetColumns, or from
 * a "columns" string-list property that ApplyNibColumns parses. GetUserState and SetUserState save
 * and restore column order, widths and sorting as a property-list dictionary.
 */
#include "DataBrowser.h"

#include "CFPropertyList.h"
#include "CodeText.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>

#include <set>

namespace {
// Parses one entry of the form property|kind|title followed by optional flags. It returns nullopt
// if there are fewer than three fields, if the property code does not parse, or if the kind is not
// text, check or icontext. For example, fields P|check|On|editable give an editable check-box
// column titled On, provided P parses as a code.
std::optional<DataBrowserColumn> ParseColumn(const QString& inEntry)
{
    const QStringList fields = inEntry.split(QLatin1Char('|'));
    if (fields.size() < 3)
        return std::nullopt;
    const auto property = CodeText::FromText(fields[0]);
    if (!property)
        return std::nullopt;
    DataBrowserColumn column;
    column.property = *property;
    // For "text" the kind keeps DataBrowserColumn's default value. Any word other than the three
    // known ones rejects the whole entry.
    if (fields[1] == QLatin1String("check"))
        column.kind = DataBrowserColumnKind::checkBox;
    else if (fields[1] == QLatin1String("icontext"))
        column.kind = DataBrowserColumnKind::iconAndText;
    else if (fields[1] != QLatin1String("text"))
        return std::nullopt;
    column.title = fields[2];
    // Flags after the title may come in any order. Unknown flags are ignored, and a missing flag
    // leaves its field false.
    const QStringList flags = fields.mid(3);
    column.editable = flags.contains(QLatin1String("editable"));
    column.takesWidthLeft = flags.contains(QLatin1String("widthLeft"));
    column.startsAtTitleWidth = flags.contains(QLatin1String("titleWidth"));
    return column;
}

bool IsInteger(const CFPropertyList& inValue) { return inValue.IsInteger(); }
} // namespace

DataBrowser::DataBrowser(QWidget* inParent)
    : QTreeView(inParent)
    , mModel(new DataBrowserModel(this))
{
    setModel(mModel);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    header()->setSectionsMovable(true);
    header()->setSectionsClickable(true);
    // The last column (an address, most often) takes the width the list has left.
    header()->setStretchLastSection(true);
    // Clicking the current sort column flips the order. Clicking another column sorts by it and
    // keeps the current order. Sections outside the model's columns are ignored. Item 0 marks the
    // notification as being about the whole list.
    connect(header(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section < 0 || size_t(section) >= mModel->Columns().size())
            return;
        const DataBrowserPropertyID property = mModel->Columns()[size_t(section)].property;
        if (property == mModel->SortProperty())
            SetSortOrder(GetSortOrder() == kDataBrowserOrderIncreasing ? kDataBrowserOrderDecreasing
                                                                       : kDataBrowserOrderIncreasing);
        else
            SetSortProperty(property);
        Notify(0, kDataBrowserUserStateChanged);
    });
    connect(header(), &QHeaderView::sectionResized, this, &DataBrowser::OnSectionResized);
    // A double-click reports the item stored at that row, not the row number.
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Notify(mModel->Items()[size_t(index.row())], kDataBrowserItemDoubleClicked);
    });
    // This must run after setModel, because setModel replaces the view's selection model and a
    // connection made earlier would be lost.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &DataBrowser::OnSelectionChanged);
}

// Entries that fail ParseColumn are dropped silently. A missing or empty property therefore gives
// the list no columns.
void DataBrowser::ApplyNibColumns()
{
    std::vector<DataBrowserColumn> columns;
    for (const QString& entry : property("columns").toStringList()) {
        if (const auto column = ParseColumn(entry))
            columns.push_back(*column);
    }
    SetColumns(std::move(columns));
}

// A check-box column, one titled by a sign ("#") or one of short values starts as wide as its
// title, not at the default width, which would leave the text columns cut. The width the list
// has left goes to the column that says it takes it (the addresses), else to the last one.
void DataBrowser::SetColumns(std::vector<DataBrowserColumn> inColumns)
{
    // The model keeps the columns, so later code reads them back from the model rather than from
    // the moved-from argument.
    mModel->SetColumns(std::move(inColumns));
    const std::vector<DataBrowserColumn>& columns = mModel->Columns();
    bool widthLeftTaken = false;
    for (size_t section = 0; section < columns.size(); ++section) {
        const DataBrowserColumn& column = columns[section];
        if (column.takesWidthLeft) {
            header()->setSectionResizeMode(int(section), QHeaderView::Stretch);
            widthLeftTaken = true;
        } else if (column.kind == DataBrowserColumnKind::checkBox || column.title.size() <= 2
                   || column.startsAtTitleWidth) {
            // sectionSizeHint gives the width the header needs for the title, so a short title
            // such as "#" gives a narrow column.
            header()->resizeSection(int(section), header()->sectionSizeHint(int(section)));
        }
    }
    // Stretch-last stays on only if no column claimed the leftover width, so at most the claiming
    // columns stretch rather than the last one as well.
    header()->setStretchLastSection(!widthLeftTaken);
}

void DataBrowser::SetCallbacks(DataBrowserCallbacks inCallbacks)
{
    mCallbacks = std::move(inCallbacks);
    // Drag and drop are turned on only when the matching callbacks exist. Drops are enabled on the
    // viewport too, because a scroll area receives drag events there.
    setDragEnabled(bool(mCallbacks.addDragItem));
    setAcceptDrops(bool(mCallbacks.acceptDrag));
    viewport()->setAcceptDrops(bool(mCallbacks.acceptDrag));
    mModel->UpdateItems({}, 0);
}

void DataBrowser::Notify(DataBrowserItemID inItem, UInt32 inMessage)
{
    // Without a notification callback, every message is dropped.
    if (mCallbacks.notification)
        mCallbacks.notification(this, inItem, inMessage);
}

OSStatus DataBrowser::AddItems(UInt32 inCount, const DataBrowserItemID* inItems)
{
    std::vector<DataBrowserItemID> items;
    items.reserve(inCount);
    // A null array makes sequential IDs starting at 1; for example, inCount 3 adds items 1, 2 and
    // 3.
    for (UInt32 i = 0; i < inCount; ++i)
        items.push_back(inItems ? inItems[i] : i + 1);
    mModel->AddItems(std::move(items));
    return noErr;
}

OSStatus DataBrowser::RemoveAllItems()
{
    mModel->RemoveItems({});
    return noErr;
}

OSStatus DataBrowser::RemoveItems(const std::vector<DataBrowserItemID>& inItems)
{
    // An empty list returns early and never reaches the model, unlike RemoveAllItems, which hands
    // the model an empty list.
    if (inItems.empty())
        return noErr;
    mModel->RemoveItems(inItems);
    return noErr;
}

UInt32 DataBrowser::CountItems() const { return UInt32(mModel->Items().size()); }

OSStatus DataBrowser::UpdateItems(const std::vector<DataBrowserItemID>& inItems, DataBrowserPropertyID inProperty)
{
    mModel->UpdateItems(inItems, inProperty);
    return noErr;
}

OSStatus DataBrowser::RevealItem(DataBrowserItemID inItem, DataBrowserPropertyID inProperty, bool inCentered)
{
    // An unknown item fails with errDataBrowserItemNotFound. An unknown property falls back to
    // column 0 instead of failing.
    const int row = mModel->RowOf(inItem);
    if (row < 0)
        return errDataBrowserItemNotFound;
    const int column = std::max(0, mModel->ColumnOf(inProperty));
    scrollTo(mModel->index(row, column), inCentered ? PositionAtCenter : EnsureVisible);
    return noErr;
}

void DataBrowser::ShowSortIndicator()
{
    // The indicator is hidden when the sort property has no column, including property 0.
    const int column = mModel->ColumnOf(mModel->SortProperty());
    header()->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        header()->setSortIndicator(column, GetSortOrder() == kDataBrowserOrderIncreasing ? Qt::AscendingOrder
                                                                                         : Qt::DescendingOrder);
}

OSStatus DataBrowser::SetSortProperty(DataBrowserPropertyID inProperty)
{
    // Property 0 is accepted without a column check, and the current order is kept.
    if (inProperty != 0 && mModel->ColumnOf(inProperty) < 0)
        return errDataBrowserPropertyNotFound;
    mModel->SetSort(inProperty, GetSortOrder());
    ShowSortIndicator();
    return noErr;
}

OSStatus DataBrowser::SetSortOrder(UInt16 inOrder)
{
    // Only increasing or decreasing order is accepted; any other value gives paramErr and changes
    // nothing.
    if (inOrder != kDataBrowserOrderIncreasing && inOrder != kDataBrowserOrderDecreasing)
        return paramErr;
    mModel->SetSort(mModel->SortProperty(), inOrder);
    ShowSortIndicator();
    return noErr;
}

OSStatus DataBrowser::SortItems()
{
    mModel->Sort();
    return noErr;
}

std::vector<DataBrowserItemID> DataBrowser::GetSelectedItems() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    // selectedRows lists rows in the order they were selected, so sorting returns items in display
    // order.
    std::sort(rows.begin(), rows.end());
    std::vector<DataBrowserItemID> items;
    for (int row : rows)
        items.push_back(mModel->Items()[size_t(row)]);
    return items;
}

bool DataBrowser::IsItemSelected(DataBrowserItemID inItem) const
{
    const int row = mModel->RowOf(inItem);
    return row >= 0 && selectionModel()->isRowSelected(row, QModelIndex());
}

OSStatus DataBrowser::SetSelectedItems(const std::vector<DataBrowserItemID>& inItems, DataBrowserSetOption inOption)
{
    QItemSelection selection;
    for (DataBrowserItemID item : inItems) {
        // IDs not found in the model are skipped. With assign, a list that matches no item clears
        // the selection.
        const int row = mModel->RowOf(item);
        if (row >= 0)
            selection.select(mModel->index(row, 0), mModel->index(row, std::max(0, mModel->columnCount() - 1)));
    }
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Rows;
    switch (inOption) {
    case DataBrowserSetOption::assign: flags |= QItemSelectionModel::ClearAndSelect; break;
    case DataBrowserSetOption::add: flags |= QItemSelectionModel::Select; break;
    case DataBrowserSetOption::remove: flags |= QItemSelectionModel::Deselect; break;
    case DataBrowserSetOption::toggle: flags |= QItemSelectionModel::Toggle; break;
    }
    selectionModel()->select(selection, flags);
    return noErr;
}

void DataBrowser::SelectAll() { selectAll(); }

void DataBrowser::SelectNone() { clearSelection(); }

// The selection ranges hold one index per cell, so the sets reduce them to one notification per
// row. Deselections are reported first, then selections, then one set-changed message. Rows beyond
// the item list are skipped.
void DataBrowser::OnSelectionChanged(const QItemSelection& inSelected, const QItemSelection& inDeselected)
{
    std::set<int> selected;
    for (const QModelIndex& index : inSelected.indexes())
        selected.insert(index.row());
    std::set<int> deselected;
    for (const QModelIndex& index : inDeselected.indexes())
        deselected.insert(index.row());
    for (int row : deselected) {
        if (size_t(row) < mModel->Items().size())
            Notify(mModel->Items()[size_t(row)], kDataBrowserItemDeselected);
    }
    for (int row : selected) {
        if (size_t(row) < mModel->Items().size())
            Notify(mModel->Items()[size_t(row)], kDataBrowserItemSelected);
    }
    Notify(0, kDataBrowserSelectionSetChanged);
}

OSStatus DataBrowser::SetColumnTitle(DataBrowserPropertyID inProperty, const QString& inTitle)
{
    DataBrowserColumn* column = mModel->Column(inProperty);
    if (!column)
        return errDataBrowserPropertyNotFound;
    column->title = inTitle;
    const int section = mModel->ColumnOf(inProperty);
    // Emitting the model's signal makes the header repaint the new title.
    emit mModel->headerDataChanged(Qt::Horizontal, section, section);
    return noErr;
}

OSStatus DataBrowser::SetColumnWidth(DataBrowserPropertyID inProperty, int inWidth)
{
    const DataBrowserColumn* column = mModel->Column(inProperty);
    if (!column)
        return errDataBrowserPropertyNotFound;
    header()->resizeSection(mModel->ColumnOf(inProperty),
                            std::clamp(inWidth, column->minimumWidth, std::max(column->minimumWidth, column->maximumWidth)));
    return noErr;
}

OSStatus DataBrowser::GetColumnWidth(DataBrowserPropertyID inProperty, int* outWidth) const
{
    const int section = mModel->ColumnOf(inProperty);
    if (section < 0)
        return errDataBrowserPropertyNotFound;
    if (outWidth)
        *outWidth = header()->sectionSize(section);
    return noErr;
}

OSStatus DataBrowser::SetColumnWidthLimits(DataBrowserPropertyID inProperty, int inMinimum, int inMaximum)
{
    DataBrowserColumn* column = mModel->Column(inProperty);
    // An unknown property gives errDataBrowserPropertyNotFound, and a minimum above the maximum
    // gives paramErr.
    if (!column || inMinimum > inMaximum)
        return column ? OSStatus(paramErr) : OSStatus(errDataBrowserPropertyNotFound);
    column->minimumWidth = inMinimum;
    column->maximumWidth = inMaximum;
    int width = 0;
    // The current width is applied again so that the column falls within the new limits at once.
    GetColumnWidth(inProperty, &width);
    return SetColumnWidth(inProperty, width);
}

void DataBrowser::OnSectionResized(int inSection, int, int inNewSize)
{
    // resizeSection emits sectionResized again, so mClamping stops the clamp from re-entering
    // itself.
    if (mClamping || inSection < 0 || size_t(inSection) >= mModel->Columns().size())
        return;
    const DataBrowserColumn& column = mModel->Columns()[size_t(inSection)];
    const int clamped = std::clamp(inNewSize, column.minimumWidth, std::max(column.minimumWidth, column.maximumWidth));
    if (clamped == inNewSize)
        return;
    mClamping = true;
    header()->resizeSection(inSection, clamped);
    mClamping = false;
}

std::vector<DataBrowserPropertyID> DataBrowser::ColumnOrder() const
{
    std::vector<DataBrowserPropertyID> order;
    // Walks sections in on-screen order and maps each one to its property, so the result reflects
    // columns the user has dragged.
    for (int visual = 0; visual < header()->count(); ++visual) {
        const int logical = header()->logicalIndex(visual);
        if (logical >= 0 && size_t(logical) < mModel->Columns().size())
            order.push_back(mModel->Columns()[size_t(logical)].property);
    }
    return order;
}

// Produces a dictionary with "columns" (an array of property and width entries in display order),
// "sortProperty" and "sortOrder".
CFPropertyList DataBrowser::GetUserState() const
{
    CFPropertyList::Array columns;
    for (DataBrowserPropertyID property : ColumnOrder()) {
        int width = 0;
        GetColumnWidth(property, &width);
        CFPropertyList::Dictionary entry;
        entry.insert(QStringLiteral("property"), CFPropertyList(qint64(property)));
        entry.insert(QStringLiteral("width"), CFPropertyList(width));
        columns.append(CFPropertyList(entry));
    }
    CFPropertyList::Dictionary state;
    state.insert(QStringLiteral("columns"), CFPropertyList(columns));
    state.insert(QStringLiteral("sortProperty"), CFPropertyList(qint64(GetSortProperty())));
    state.insert(QStringLiteral("sortOrder"), CFPropertyList(int(GetSortOrder())));
    return CFPropertyList(state);
}

OSStatus DataBrowser::SetUserState(const CFPropertyList& inState)
{
    // Every part is checked before anything is applied, so a malformed state returns paramErr and
    // leaves the view unchanged.
    if (!inState.IsDictionary())
        return paramErr;
    const CFPropertyList columns = inState.Value(QStringLiteral("columns"));
    const CFPropertyList sortProperty = inState.Value(QStringLiteral("sortProperty"));
    const CFPropertyList sortOrder = inState.Value(QStringLiteral("sortOrder"));
    if (!columns.IsNull() && !columns.IsArray())
        return paramErr;
    for (const CFPropertyList& entry : columns.ToArray()) {
        if (!entry.IsDictionary() || !IsInteger(entry.Value(QStringLiteral("property")))
            || !IsInteger(entry.Value(QStringLiteral("width"))))
            return paramErr;
    }
    if ((!sortProperty.IsNull() && !IsInteger(sortProperty)) || (!sortOrder.IsNull() && !IsInteger(sortOrder)))
        return paramErr;

    int visual = 0;
    for (const CFPropertyList& entry : columns.ToArray()) {
        const auto property = DataBrowserPropertyID(entry.Value(QStringLiteral("property")).ToInteger());
        const int logical = mModel->ColumnOf(property);
        if (logical < 0)
            continue;
        // visual counts only properties the list has. For example, a saved order B, A over model
        // order A, B moves B to slot 0, then A to slot 1. Unknown properties are skipped without
        // taking a slot.
        header()->moveSection(header()->visualIndex(logical), visual++);
        const auto width = entry.Value(QStringLiteral("width")).ToInteger();
        // Widths outside 1 to 65535 leave the column at its current width. Other widths still pass
        // through the column's limits in SetColumnWidth.
        if (width > 0 && width <= 65535)
            SetColumnWidth(property, int(width));
    }
    const auto property = DataBrowserPropertyID(sortProperty.ToInteger());
    // A saved sort property is applied only if it is 0 or has a column here.
    if (!sortProperty.IsNull() && (property == 0 || mModel->ColumnOf(property) >= 0))
        SetSortProperty(property);
    const auto order = sortOrder.ToInteger();
    if (order == kDataBrowserOrderIncreasing || order == kDataBrowserOrderDecreasing)
        SetSortOrder(UInt16(order));
    return noErr;
}

// Empty space below the rows gives item 0.
DataBrowserItemID DataBrowser::ItemAt(QPoint inViewportPoint) const
{
    const QModelIndex index = indexAt(inViewportPoint);
    return index.isValid() ? mModel->Items()[size_t(index.row())] : 0;
}

void DataBrowser::contextMenuEvent(QContextMenuEvent* inEvent)
{
    if (!mCallbacks.contextMenu) {
        QTreeView::contextMenuEvent(inEvent);
        return;
    }
    // The callback gets the global position so it can place a popup menu there.
    mCallbacks.contextMenu(this, inEvent->globalPos());
    inEvent->accept();
}

void DataBrowser::startDrag(Qt::DropActions inActions)
{
    if (!mCallbacks.addDragItem)
        return;
    auto* mime = new QMimeData;
    bool any = false;
    for (DataBrowserItemID item : GetSelectedItems())
        any = mCallbacks.addDragItem(this, item, mime) || any;
    if (!any) {
        // No QDrag took the mime data, so it is deleted here. Once setMimeData runs, the drag owns
        // it.
        delete mime;
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(inActions, Qt::CopyAction);
}

void DataBrowser::dragEnterEvent(QDragEnterEvent* inEvent)
{
    // Entering the list asks about item 0, meaning the list as a whole. Moves and drops then ask
    // about the item under the pointer.
    if (mCallbacks.acceptDrag && mCallbacks.acceptDrag(this, inEvent->mimeData(), 0))
        inEvent->acceptProposedAction();
    else
        inEvent->ignore();
}

void DataBrowser::dragMoveEvent(QDragMoveEvent* inEvent)
{
    // The pointer position is in viewport coordinates, which ItemAt expects. Over empty space the
    // item is 0.
    const DataBrowserItemID item = ItemAt(inEvent->position().toPoint());
    if (mCallbacks.acceptDrag && mCallbacks.acceptDrag(this, inEvent->mimeData(), item))
        inEvent->acceptProposedAction();
    else
        inEvent->ignore();
}

void DataBrowser::dropEvent(QDropEvent* inEvent)
{
    const DataBrowserItemID item = ItemAt(inEvent->position().toPoint());
    // A drop is accepted only if receiveDrag handles it. Otherwise the event is ignored so that
    // the source can see the drag failed.
    if (mCallbacks.receiveDrag && mCallbacks.receiveDrag(this, inEvent->mimeData(), item))
        inEvent->acceptProposedAction();
    else
        inEvent->ignore();
}
