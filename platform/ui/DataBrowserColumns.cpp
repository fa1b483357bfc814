/*
 * Fits a list's columns to its width. FitDataBrowserColumns reads each column's current width and
 * limits in view order. It works out the room inside the list's frame, less a scroll bar, and
 * passes both to FitColumnWidths, whose one-pixel passes give the widths it then sets back.
 */
#include "DataBrowserColumns.h"

#include "DataBrowser.h"

#include <QStyle>

#include <algorithm>
#include <numeric>

std::vector<int> FitColumnWidths(const std::vector<ColumnFit>& inColumns, int inRoom)
{
    std::vector<int> widths;
    for (const ColumnFit& column : inColumns)
        widths.push_back(column.width);
    int sum = std::accumulate(widths.begin(), widths.end(), 0);
    // The sign of the gap picks one direction for the whole fit: columns only shrink when too wide
    // and only grow when too narrow, so no pass undoes another.
    const int step = sum > inRoom ? -1 : 1;
    bool moved = true;
    // Stops once the room is filled or a whole pass moved nothing, so columns all at their limits
    // keep their widths. Example: widths 100 and 50, minimums 40, room 148: one pass gives 99 and
    // 49, and the sum reaches 148.
    while (sum != inRoom && moved) {
        moved = false;
        for (size_t index = 0; index < widths.size() && sum != inRoom; ++index) {
            const bool canMove = step < 0 ? widths[index] > inColumns[index].minimum
                                          : widths[index] < inColumns[index].maximum;
            if (!canMove)
                continue;
            widths[index] += step;
            sum += step;
            moved = true;
        }
    }
    return widths;
}

void FitDataBrowserColumns(DataBrowser* inList)
{
    if (!inList)
        return;
    const std::vector<DataBrowserPropertyID> order = inList->ColumnOrder();
    // A column that takes the width left is fitted by the list's header itself: the other columns
    // keep the widths they were given.
    const bool widthLeftTaken = std::any_of(order.begin(), order.end(), [inList](DataBrowserPropertyID inProperty) {
        return inList->Model()->Column(inProperty)->takesWidthLeft;
    });
    if (widthLeftTaken)
        return;
    std::vector<ColumnFit> columns;
    for (DataBrowserPropertyID property : order) {
        const DataBrowserColumn* column = inList->Model()->Column(property);
        ColumnFit fit;
        inList->GetColumnWidth(property, &fit.width);
        fit.minimum = column->minimumWidth;
        // A maximum below the minimum is raised to it, so every column has at least one width it
        // may hold.
        fit.maximum = std::max(column->minimumWidth, column->maximumWidth);
        if (column->startsAtTitleWidth)
            fit.maximum = std::max(fit.minimum, fit.width);
        columns.push_back(fit);
    }
    const int room = inList->width() - 2 * inList->frameWidth() -
                     inList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, inList);
    const std::vector<int> widths = FitColumnWidths(columns, room);
    for (size_t index = 0; index < order.size(); ++index)
        inList->SetColumnWidth(order[index], widths[index]);
}
