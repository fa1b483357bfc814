/*
 * Maps the toolbox's control calls (value, range, title and text, visibility, bounds, tagged
 * properties, popup items) onto Qt widgets. Each call picks its behaviour by testing the widget's
 * class with qobject_cast in a fixed order. Values a widget has no place for are kept in dynamic
 * Qt properties on the widget and read back under the same names: a plain value or range, a
 * pull-down's chosen item, the redraw count and tagged data. Item numbers are 1-based as in the
 * toolbox and become 0-based indexes for Qt. A null control gives 0, an empty result or paramErr,
 * or is ignored.
 */
#include "ControlValues.h"

#include "CodeText.h"
#include "IconWell.h"
#include "Mnemonics.h"
#include "SearchField.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>

namespace {
constexpr const char* kMenuValueProperty = "menuValue";
constexpr const char* kMinimumProperty = "minimum32";
constexpr const char* kMaximumProperty = "maximum32";
constexpr const char* kSavedMaximumProperty = "determinateMaximum";
constexpr const char* kSavedMinimumProperty = "determinateMinimum";
constexpr const char* kRedrawProperty = "redraws";
// One past UserRole, because UserRole holds each combo item's command.
constexpr int kMarkRole = Qt::UserRole + 1;

// Only tool buttons and search fields count as having an item menu; any other widget gives null.
QMenu* ItemMenu(ControlRef inControl)
{
    if (auto* button = qobject_cast<QToolButton*>(inControl))
        return button->menu();
    if (auto* field = qobject_cast<SearchField*>(inControl))
        return field->Menu();
    return nullptr;
}

QAction* MenuItem(ControlRef inControl, SInt32 inItem)
{
    QMenu* menu = ItemMenu(inControl);
    // Item numbers run from 1 to the action count, separators included; item 1 is actions().at(0),
    // and 0 or anything past the end gives null.
    if (!menu || inItem < 1 || inItem > menu->actions().size())
        return nullptr;
    return menu->actions().at(inItem - 1);
}

QStandardItem* PopupItem(ControlRef inControl, SInt32 inItem)
{
    auto* popup = qobject_cast<QComboBox*>(inControl);
    if (!popup || inItem < 1 || inItem > popup->count())
        return nullptr;
    // A combo box with a model other than QStandardItemModel gives null, and MenuItem then gives
    // null for it too, so item calls on it do nothing.
    auto* model = qobject_cast<QStandardItemModel*>(popup->model());
    return model ? model->item(inItem - 1) : nullptr;
}

QString PropertyName(OSType inCreator, OSType inTag)
{
    // One property name per creator and tag pair, so pairs never share data.
    return QStringLiteral("prop:%1:%2").arg(CodeText::ToText(inCreator), CodeText::ToText(inTag));
}
} // namespace

// A tab widget answers through its tab bar, so both kinds get the same value and maximum handling.
QTabBar* TabBarOf(ControlRef inControl)
{
    if (auto* tabs = qobject_cast<QTabBar*>(inControl))
        return tabs;
    if (auto* widget = qobject_cast<QTabWidget*>(inControl))
        return widget->tabBar();
    return nullptr;
}

SInt32 GetControl32BitValue(ControlRef inControl)
{
    if (!inControl)
        return 0;
    // The order matters: QCheckBox comes before QAbstractButton so a mixed box reads 2, and a tool
    // button with a menu comes before it so a pull-down reads its stored value rather than its
    // checked state. A combo with nothing chosen (index -1) reads 0.
    if (auto* popup = qobject_cast<QComboBox*>(inControl))
        return popup->currentIndex() + 1;
    if (QTabBar* tabs = TabBarOf(inControl))
        return tabs->currentIndex() + 1;
    if (auto* check = qobject_cast<QCheckBox*>(inControl))
        return check->checkState() == Qt::PartiallyChecked ? 2 : check->isChecked() ? 1 : 0;
    // 0 until something stores the property, since an invalid QVariant converts to 0.
    if (ItemMenu(inControl) && qobject_cast<QToolButton*>(inControl))
        return inControl->property(kMenuValueProperty).toInt();
    if (auto* button = qobject_cast<QAbstractButton*>(inControl))
        return button->isChecked() ? 1 : 0;
    if (auto* bar = qobject_cast<QProgressBar*>(inControl))
        return bar->value();
    if (auto* slider = qobject_cast<QAbstractSlider*>(inControl))
        return slider->value();
    if (auto* spin = qobject_cast<QSpinBox*>(inControl))
        return spin->value();
    // Any other widget keeps its value in a "value32" property, 0 until set.
    return inControl->property("value32").toInt();
}

// The 0-based index of item inValue: a value past the last item selects the last one (a
// stored document may name more items than the control now has); 0 and below select none.
static int PinnedItemIndex(SInt32 inValue, int inCount)
{
    // Example: value 5 with 3 items gives index 2 (the last); value 0, or any value with no items,
    // gives -1.
    return inValue >= 1 && inCount > 0 ? std::min(int(inValue), inCount) - 1 : -1;
}

void SetControl32BitValue(ControlRef inControl, SInt32 inValue)
{
    if (!inControl)
        return;
    if (auto* popup = qobject_cast<QComboBox*>(inControl)) {
        popup->setCurrentIndex(PinnedItemIndex(inValue, popup->count()));
    } else if (QTabBar* tabs = TabBarOf(inControl)) {
        tabs->setCurrentIndex(PinnedItemIndex(inValue, tabs->count()));
    } else if (auto* check = qobject_cast<QCheckBox*>(inControl)) {
        // 2 is the mixed state, any other nonzero value is checked.
        check->setCheckState(inValue == 2 ? Qt::PartiallyChecked : inValue ? Qt::Checked : Qt::Unchecked);
    } else if (ItemMenu(inControl) && qobject_cast<QToolButton*>(inControl)) {
        // Whatever value is asked for, the stored one is 0.
        inControl->setProperty(kMenuValueProperty, 0); // a pull-down shows no chosen item
    } else if (auto* button = qobject_cast<QAbstractButton*>(inControl)) {
        button->setChecked(inValue != 0);
    } else if (auto* bar = qobject_cast<QProgressBar*>(inControl)) {
        bar->setValue(inValue);
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(inControl)) {
        slider->setValue(inValue);
    } else if (auto* spin = qobject_cast<QSpinBox*>(inControl)) {
        spin->setValue(inValue);
    } else {
        inControl->setProperty("value32", inValue);
    }
}

SInt32 GetControl32BitMinimum(ControlRef inControl)
{
    if (!inControl)
        return 0;
    if (auto* bar = qobject_cast<QProgressBar*>(inControl))
        return IsProgressIndeterminate(inControl) ? inControl->property(kSavedMinimumProperty).toInt() : bar->minimum();
    if (auto* slider = qobject_cast<QAbstractSlider*>(inControl))
        return slider->minimum();
    if (auto* spin = qobject_cast<QSpinBox*>(inControl))
        return spin->minimum();
    const QVariant stored = inControl->property(kMinimumProperty);
    if (stored.isValid())
        return stored.toInt();
    // Without a stored minimum, a control with popup items starts at 1 (its first item), and any
    // other at 0.
    return CountPopupItems(inControl) > 0 ? 1 : 0;
}

void SetControl32BitMinimum(ControlRef inControl, SInt32 inMinimum)
{
    if (!inControl)
        return;
    if (auto* bar = qobject_cast<QProgressBar*>(inControl)) {
        if (IsProgressIndeterminate(inControl))
            inControl->setProperty(kSavedMinimumProperty, inMinimum);
        else
            bar->setMinimum(inMinimum);
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(inControl)) {
        slider->setMinimum(inMinimum);
    } else if (auto* spin = qobject_cast<QSpinBox*>(inControl)) {
        spin->setMinimum(inMinimum);
    } else {
        inControl->setProperty(kMinimumProperty, inMinimum);
    }
}

SInt32 GetControl32BitMaximum(ControlRef inControl)
{
    if (!inControl)
        return 0;
    if (auto* bar = qobject_cast<QProgressBar*>(inControl))
        return IsProgressIndeterminate(inControl) ? inControl->property(kSavedMaximumProperty).toInt() : bar->maximum();
    if (auto* slider = qobject_cast<QAbstractSlider*>(inControl))
        return slider->maximum();
    if (auto* spin = qobject_cast<QSpinBox*>(inControl))
        return spin->maximum();
    const QVariant stored = inControl->property(kMaximumProperty);
    if (stored.isValid())
        return stored.toInt();
    // A tab bar's maximum is its tab count unless a maximum was stored.
    if (QTabBar* tabs = TabBarOf(inControl))
        return tabs->count();
    return CountPopupItems(inControl);
}

void SetControl32BitMaximum(ControlRef inControl, SInt32 inMaximum)
{
    if (!inControl)
        return;
    if (auto* bar = qobject_cast<QProgressBar*>(inControl)) {
        if (IsProgressIndeterminate(inControl))
            inControl->setProperty(kSavedMaximumProperty, inMaximum);
        else
            bar->setMaximum(inMaximum);
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(inControl)) {
        slider->setMaximum(inMaximum);
    } else if (auto* spin = qobject_cast<QSpinBox*>(inControl)) {
        spin->setMaximum(inMaximum);
    } else {
        inControl->setProperty(kMaximumProperty, inMaximum);
    }
}

void SetProgressIndeterminate(ControlRef inControl, bool inIndeterminate)
{
    auto* bar = qobject_cast<QProgressBar*>(inControl);
    // A widget that is not a progress bar, or a bar already in the asked-for state, is left alone;
    // the saved range is therefore never overwritten with 0 to 0.
    if (!bar || inIndeterminate == IsProgressIndeterminate(inControl))
        return;
    if (inIndeterminate) {
        bar->setProperty(kSavedMinimumProperty, bar->minimum());
        bar->setProperty(kSavedMaximumProperty, bar->maximum());
        // Qt draws a busy bar for the range 0 to 0, and IsProgressIndeterminate tests exactly
        // that, so any bar given that range, however it was set, counts as indeterminate.
        bar->setRange(0, 0);
        return;
    }
    const int minimum = bar->property(kSavedMinimumProperty).toInt();
    const QVariant maximum = bar->property(kSavedMaximumProperty);
    // Restores the saved range; without a saved maximum above the minimum the bar gets a span of
    // 100. Example: saved minimum 10 and no valid maximum give 10 to 110.
    bar->setRange(minimum, maximum.isValid() && maximum.toInt() > minimum ? maximum.toInt() : minimum + 100);
}

bool IsProgressIndeterminate(ControlRef inControl)
{
    auto* bar = qobject_cast<QProgressBar*>(inControl);
    return bar && bar->minimum() == 0 && bar->maximum() == 0;
}

void ShowControl(ControlRef inControl) { SetControlVisibility(inControl, true, true); }
void HideControl(ControlRef inControl) { SetControlVisibility(inControl, false, true); }

// The drawing flag is ignored; Qt repaints a widget when it is shown.
void SetControlVisibility(ControlRef inControl, bool inVisible, bool)
{
    if (inControl)
        inControl->setVisible(inVisible);
}

// isHidden reflects only the control's own flag, so a control inside a hidden parent still counts
// as visible.
bool IsControlVisible(ControlRef inControl) { return inControl && !inControl->isHidden(); }

void EnableControl(ControlRef inControl)
{
    if (inControl)
        inControl->setEnabled(true);
}

void DisableControl(ControlRef inControl)
{
    if (inControl)
        inControl->setEnabled(false);
}

// isEnabled is false when any ancestor is disabled, not only the control itself.
bool IsControlEnabled(ControlRef inControl) { return inControl && inControl->isEnabled(); }

void SetControlTitleWithCFString(ControlRef inControl, const QString& inTitle)
{
    // Buttons pass through Mnemonics on the way in (Renew) and out (Plain), so the title read back
    // is the plain one.
    if (auto* button = qobject_cast<QAbstractButton*>(inControl)) {
        button->setText(inTitle);
        Mnemonics::Renew(button);
    } else if (auto* group = qobject_cast<QGroupBox*>(inControl))
        group->setTitle(inTitle);
    else
        SetControlText(inControl, inTitle);
}

QString CopyControlTitleAsCFString(ControlRef inControl)
{
    if (auto* button = qobject_cast<QAbstractButton*>(inControl))
        return Mnemonics::Plain(button->text());
    if (auto* group = qobject_cast<QGroupBox*>(inControl))
        return group->title();
    return GetControlText(inControl);
}

void SetControlText(ControlRef inControl, const QString& inText)
{
    // Only an editable combo box takes text; a non-editable one ignores it, though GetControlText
    // still reads its current item.
    if (auto* field = qobject_cast<QLineEdit*>(inControl))
        field->setText(inText);
    else if (auto* label = qobject_cast<QLabel*>(inControl)) {
        // What the program puts in a label is text (a name, a subject, a path), never markup.
        label->setTextFormat(Qt::PlainText);
        label->setText(inText);
    } else if (auto* pane = qobject_cast<QTextEdit*>(inControl))
        pane->setPlainText(inText);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(inControl))
        plain->setPlainText(inText);
    else if (auto* popup = qobject_cast<QComboBox*>(inControl); popup && popup->isEditable())
        popup->setEditText(inText);
    else if (auto* button = qobject_cast<QAbstractButton*>(inControl)) {
        button->setText(inText);
        Mnemonics::Renew(button);
    }
}

QString GetControlText(ControlRef inControl)
{
    if (auto* field = qobject_cast<QLineEdit*>(inControl))
        return field->text();
    if (auto* label = qobject_cast<QLabel*>(inControl))
        return label->text();
    if (auto* pane = qobject_cast<QTextEdit*>(inControl))
        return pane->toPlainText();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(inControl))
        return plain->toPlainText();
    if (auto* popup = qobject_cast<QComboBox*>(inControl))
        return popup->currentText();
    if (auto* button = qobject_cast<QAbstractButton*>(inControl))
        return Mnemonics::Plain(button->text());
    return QString();
}

void SetControlIcon(ControlRef inControl, const QIcon& inIcon)
{
    // A label shows the icon at its own size, at most 128 by 128; other widgets are left
    // unchanged.
    if (auto* button = qobject_cast<QAbstractButton*>(inControl))
        button->setIcon(inIcon);
    else if (auto* well = qobject_cast<IconWell*>(inControl))
        well->SetIcon(inIcon);
    else if (auto* label = qobject_cast<QLabel*>(inControl))
        label->setPixmap(inIcon.pixmap(label->size().boundedTo(QSize(128, 128))));
}

void GetControlBounds(ControlRef inControl, QRect* outBounds)
{
    if (!outBounds)
        return;
    if (!inControl) {
        *outBounds = QRect();
        return;
    }
    // Bounds are in the top-level window's coordinates. Example: a control at (10,5) in a group at
    // (20,30) of the window gives a top-left of (30,35).
    const QWidget* window = inControl->window();
    *outBounds = QRect(inControl->mapTo(window, QPoint(0, 0)), inControl->size());
}

void SetControlBounds(ControlRef inControl, const QRect& inBounds)
{
    if (!inControl)
        return;
    QWidget* parent = inControl->parentWidget();
    // The window point is mapped back into the parent's coordinates; a control without a parent
    // takes the rectangle as given.
    const QPoint topLeft = parent ? parent->mapFrom(inControl->window(), inBounds.topLeft()) : inBounds.topLeft();
    inControl->setGeometry(QRect(topLeft, inBounds.size()));
}

void Draw1Control(ControlRef inControl)
{
    if (!inControl)
        return;
    // Each call raises the count that ControlRedrawCount reads, then schedules a repaint rather
    // than painting at once.
    inControl->setProperty(kRedrawProperty, ControlRedrawCount(inControl) + 1);
    inControl->update();
}

int ControlRedrawCount(ControlRef inControl) { return inControl ? inControl->property(kRedrawProperty).toInt() : 0; }

// The window argument is ignored; focus goes to the control within its own window.
void SetKeyboardFocus(WindowRef, ControlRef inControl)
{
    if (inControl)
        inControl->setFocus(Qt::OtherFocusReason);
}

OSStatus SetControlProperty(ControlRef inControl, OSType inCreator, OSType inTag, const QByteArray& inData)
{
    if (!inControl)
        return paramErr;
    // The data is kept as a QByteArray in a dynamic property named from the creator and tag.
    inControl->setProperty(PropertyName(inCreator, inTag).toLatin1().constData(), inData);
    return noErr;
}

OSStatus GetControlProperty(ControlRef inControl, OSType inCreator, OSType inTag, QByteArray* outData)
{
    if (!inControl)
        return paramErr;
    const QVariant value = inControl->property(PropertyName(inCreator, inTag).toLatin1().constData());
    // outData may be null, which only tests whether the property exists.
    if (!value.isValid())
        return controlPropertyNotFoundErr;
    if (outData)
        *outData = value.toByteArray();
    return noErr;
}

OSStatus RemoveControlProperty(ControlRef inControl, OSType inCreator, OSType inTag)
{
    if (!inControl)
        return paramErr;
    const QByteArray name = PropertyName(inCreator, inTag).toLatin1();
    if (!inControl->property(name.constData()).isValid())
        return controlPropertyNotFoundErr;
    // Setting an invalid QVariant removes the dynamic property, so a later get reports it as not
    // found.
    inControl->setProperty(name.constData(), QVariant());
    return noErr;
}

SInt32 CountPopupItems(ControlRef inControl)
{
    if (auto* popup = qobject_cast<QComboBox*>(inControl))
        return popup->count();
    // A menu's count includes its separators, the same numbering MenuItem uses.
    QMenu* menu = ItemMenu(inControl);
    return menu ? SInt32(menu->actions().size()) : 0;
}

void AppendPopupItem(ControlRef inControl, const QString& inText, CommandT inCommand)
{
    if (auto* popup = qobject_cast<QComboBox*>(inControl)) {
        // The command goes into the item's UserRole, the same role that GetPopupItemCommand and
        // SetPopupItemCommand use.
        popup->addItem(inText, inCommand);
        return;
    }
    if (QMenu* menu = ItemMenu(inControl))
        menu->addAction(inText)->setProperty("command", inCommand);
}

void AppendPopupSeparator(ControlRef inControl)
{
    if (auto* popup = qobject_cast<QComboBox*>(inControl)) {
        // Inserted at the current count, so it lands after the last item and is numbered like one.
        popup->insertSeparator(popup->count());
        return;
    }
    if (QMenu* menu = ItemMenu(inControl))
        menu->addSeparator();
}

void DeletePopupItems(ControlRef inControl)
{
    if (auto* popup = qobject_cast<QComboBox*>(inControl)) {
        popup->clear();
        return;
    }
    if (QMenu* menu = ItemMenu(inControl))
        menu->clear();
}

QString GetPopupItemText(ControlRef inControl, SInt32 inItem)
{
    if (QStandardItem* item = PopupItem(inControl, inItem))
        return item->text();
    QAction* action = MenuItem(inControl, inItem);
    return action ? action->text() : QString();
}

bool IsPopupItemSeparator(ControlRef inControl, SInt32 inItem)
{
    if (QStandardItem* item = PopupItem(inControl, inItem))
        return item->data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
    QAction* action = MenuItem(inControl, inItem);
    return action && action->isSeparator();
}

void SetPopupItemEnabled(ControlRef inControl, SInt32 inItem, bool inEnabled)
{
    if (QStandardItem* item = PopupItem(inControl, inItem))
        item->setEnabled(inEnabled);
    else if (QAction* action = MenuItem(inControl, inItem))
        action->setEnabled(inEnabled);
}

bool IsPopupItemEnabled(ControlRef inControl, SInt32 inItem)
{
    if (QStandardItem* item = PopupItem(inControl, inItem))
        return item->isEnabled();
    QAction* action = MenuItem(inControl, inItem);
    return action && action->isEnabled();
}

void SetPopupItemMark(ControlRef inControl, SInt32 inItem, bool inMarked)
{
    if (QStandardItem* item = PopupItem(inControl, inItem)) {
        // The mark is kept in kMarkRole for reading back, and in the check state so the item shows
        // it.
        item->setData(inMarked, kMarkRole);
        item->setData(inMarked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    } else if (QAction* action = MenuItem(inControl, inItem)) {
        // Made checkable first, since setChecked has no effect on an action that is not checkable.
        action->setCheckable(true);
        action->setChecked(inMarked);
    }
}

bool IsPopupItemMarked(ControlRef inControl, SInt32 inItem)
{
    if (QStandardItem* item = PopupItem(inControl, inItem))
        return item->data(kMarkRole).toBool();
    QAction* action = MenuItem(inControl, inItem);
    return action && action->isChecked();
}

void SetPopupItemCommand(ControlRef inControl, SInt32 inItem, CommandT inCommand)
{
    if (QStandardItem* item = PopupItem(inControl, inItem))
        item->setData(inCommand, Qt::UserRole);
    else if (QAction* action = MenuItem(inControl, inItem))
        action->setProperty("command", inCommand);
}

CommandT GetPopupItemCommand(ControlRef inControl, SInt32 inItem)
{
    if (QStandardItem* item = PopupItem(inControl, inItem))
        return CommandT(item->data(Qt::UserRole).toLongLong());
    QAction* action = MenuItem(inControl, inItem);
    return action ? CodeText::ParseCommand(action->property("command")) : 0;
}

SInt32 FindPopupItemWithCommand(ControlRef inControl, CommandT inCommand)
{
    const SInt32 count = CountPopupItems(inControl);
    // Items are searched from 1 upward and the first match wins; 0 means no item has the command.
    for (SInt32 item = 1; item <= count; ++item) {
        if (GetPopupItemCommand(inControl, item) == inCommand)
            return item;
    }
    return 0;
}
