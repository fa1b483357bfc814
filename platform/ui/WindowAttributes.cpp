/*
 * Keeps per-window state as dynamic properties on the widget (the reference constant as an
 * integer, the drawer height) and turns content sizes and bounds into widget geometry. The drawer
 * height is added on every set and taken off on every get, so callers always deal in content
 * without the drawer. A function-local static can replace the main display, and both
 * MainDisplaySize and AvailableArea check it before asking any screen; PlaceOnScreenNear builds on
 * AvailableArea to centre and clamp a window. Functions that take a window return early, or answer
 * an empty value, when it is null.
 */
#include "WindowAttributes.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {
constexpr const char* kRefConProperty = "refCon";
constexpr const char* kDrawerHeightProperty = "drawerHeight";

// Only a valid size (both sides at least zero) counts as an override; the default QSize() is
// invalid, so there is none until SetMainDisplaySize is given one.
QSize& DisplayOverride()
{
    static QSize sSize;
    return sSize;
}
} // namespace

// The pointer is kept as a plain quintptr inside a QVariant, so the window neither owns nor
// dereferences the object behind it.
void WindowAttributes::SetWRefCon(WindowRef inWindow, void* inRefCon)
{
    if (inWindow)
        inWindow->setProperty(kRefConProperty, QVariant::fromValue(reinterpret_cast<quintptr>(inRefCon)));
}

void* WindowAttributes::GetWRefCon(WindowRef inWindow)
{
    if (!inWindow)
        return nullptr;
    // A property that was never set converts to 0, so a window without a reference constant
    // answers nullptr.
    return reinterpret_cast<void*>(inWindow->property(kRefConProperty).value<quintptr>());
}

// Qt shows the mark only where the title holds its placeholder; a title set from a nib or a
// file name has none, so the mark would never appear.
void WindowAttributes::SetWindowModified(WindowRef inWindow, bool inModified)
{
    if (!inWindow)
        return;
    const QString title = inWindow->windowTitle();
    // The check stops repeated calls from appending the placeholder again; it is added even when
    // the mark is being cleared, so every later call finds it.
    if (!title.contains(QLatin1String("[*]")))
        inWindow->setWindowTitle(title + QLatin1String("[*]"));
    inWindow->setWindowModified(inModified);
}

bool WindowAttributes::IsWindowModified(WindowRef inWindow) { return inWindow && inWindow->isWindowModified(); }

QString WindowAttributes::DisplayedTitle(const QWidget* inWindow)
{
    if (!inWindow)
        return QString();
    QString title = inWindow->windowTitle();
    // Every placeholder is replaced: "Letter[*]" reads "Letter*" when modified and "Letter"
    // otherwise.
    return title.replace(QLatin1String("[*]"), inWindow->isWindowModified() ? QStringLiteral("*") : QString());
}

void WindowAttributes::SetWindowFilePath(WindowRef inWindow, const QString& inPath)
{
    if (inWindow)
        inWindow->setWindowFilePath(inPath);
}

QString WindowAttributes::GetWindowFilePath(WindowRef inWindow)
{
    return inWindow ? inWindow->windowFilePath() : QString();
}

void WindowAttributes::SetWindowResizeLimits(WindowRef inWindow, QSize inMinimum, QSize inMaximum)
{
    if (!inWindow)
        return;
    // The widget's own size includes an open drawer, so heights grow by it: a 400x300 content
    // minimum with a 120-pixel drawer becomes a 400x420 widget minimum. Widths never carry the
    // drawer.
    const int extra = DrawerHeight(inWindow);
    inWindow->setMinimumSize(inMinimum.width(), inMinimum.height() + extra);
    // An unbounded maximum stays QWIDGETSIZE_MAX instead of having the drawer added past the
    // limit.
    const int maxHeight = inMaximum.height() >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : inMaximum.height() + extra;
    inWindow->setMaximumSize(inMaximum.width(), maxHeight);
}

void WindowAttributes::GetWindowResizeLimits(WindowRef inWindow, QSize* outMinimum, QSize* outMaximum)
{
    if (!inWindow)
        return;
    // Mirrors SetWindowResizeLimits: the drawer is taken off the heights so content sizes come
    // back, and an unbounded maximum height is returned unchanged.
    const int extra = DrawerHeight(inWindow);
    if (outMinimum)
        *outMinimum = QSize(inWindow->minimumWidth(), inWindow->minimumHeight() - extra);
    if (outMaximum) {
        const int maxHeight = inWindow->maximumHeight();
        *outMaximum = QSize(inWindow->maximumWidth(), maxHeight >= QWIDGETSIZE_MAX ? maxHeight : maxHeight - extra);
    }
}

void WindowAttributes::ConstrainContentSize(WindowRef inWindow, QSize inProposed, QSize inAnswered)
{
    if (!inWindow)
        return;
    const int extra = DrawerHeight(inWindow);
    // A changed height pins the whole height (content plus drawer). A width is bounded only on the
    // side the answer moved: proposed 500x400 and answered 450x400 lowers the maximum width to
    // 450, leaves the height free, and resizes to 450 by 400 plus the drawer.
    if (inAnswered.height() != inProposed.height())
        inWindow->setFixedHeight(inAnswered.height() + extra);
    if (inAnswered.width() > inProposed.width())
        inWindow->setMinimumWidth(inAnswered.width());
    else if (inAnswered.width() < inProposed.width())
        inWindow->setMaximumWidth(inAnswered.width());
    inWindow->resize(inAnswered.width(), inAnswered.height() + extra);
}

QRect WindowAttributes::GetContentBounds(WindowRef inWindow)
{
    if (!inWindow)
        return QRect();
    // Mapping the widget's origin gives the content's top left on the screen (not the frame's);
    // the drawer is then cut from the height.
    QRect bounds(inWindow->mapToGlobal(QPoint(0, 0)), inWindow->size());
    bounds.setHeight(bounds.height() - DrawerHeight(inWindow));
    return bounds;
}

QRect WindowAttributes::GetStructureBounds(WindowRef inWindow)
{
    return inWindow ? inWindow->frameGeometry() : QRect();
}

void WindowAttributes::SetContentBounds(WindowRef inWindow, const QRect& inBounds)
{
    if (!inWindow)
        return;
    // A top-level widget, or one without a parent, is placed in screen coordinates; a child is
    // placed in its parent's, so the screen point is mapped into them.
    const QPoint topLeft = inWindow->isWindow() || !inWindow->parentWidget()
                               ? inBounds.topLeft()
                               : inWindow->parentWidget()->mapFromGlobal(inBounds.topLeft());
    inWindow->setGeometry(QRect(topLeft, QSize(inBounds.width(), inBounds.height() + DrawerHeight(inWindow))));
}

int WindowAttributes::DrawerHeight(WindowRef inWindow)
{
    return inWindow ? inWindow->property(kDrawerHeightProperty).toInt() : 0;
}

void WindowAttributes::SetDrawerHeight(WindowRef inWindow, int inHeight)
{
    if (inWindow)
        inWindow->setProperty(kDrawerHeightProperty, inHeight);
}

QSize WindowAttributes::MainDisplaySize()
{
    // The override wins over every screen; with no primary screen the answer is an invalid size.
    if (DisplayOverride().isValid())
        return DisplayOverride();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

void WindowAttributes::SetMainDisplaySize(QSize inSize) { DisplayOverride() = inSize; }

QRect WindowAttributes::AvailableArea(const QWidget* inOwner)
{
    // With an override the whole posed display counts as available, from the origin, with nothing
    // reserved.
    if (DisplayOverride().isValid())
        return QRect(QPoint(0, 0), DisplayOverride());
    const QScreen* screen = inOwner && inOwner->screen() ? inOwner->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void WindowAttributes::PlaceOnScreenNear(WindowRef inWindow, const QWidget* inOwner)
{
    if (!inWindow)
        return;
    const QRect available = AvailableArea(inOwner);
    if (!available.isValid())
        return;
    QRect bounds(inWindow->pos(), inWindow->size());
    // WA_Moved marks a window whose position was already set explicitly; only a window not yet
    // placed is centred, over its owner's frame or else over the available area.
    if (!inWindow->testAttribute(Qt::WA_Moved)) {
        const QRect around = inOwner ? inOwner->frameGeometry() : available;
        bounds.moveCenter(around.center());
    }
    // Whole on the screen where it fits; else its top left corner (the title bar) stays on it.
    bounds.moveLeft(std::max(available.left(), std::min(bounds.left(), available.right() + 1 - bounds.width())));
    bounds.moveTop(std::max(available.top(), std::min(bounds.top(), available.bottom() + 1 - bounds.height())));
    inWindow->move(bounds.topLeft());
}
