/*
 * Finds controls of nib windows by the object name that CodeText makes from a control or pane ID.
 * It walks the widget tree depth first and never enters a child that is a window of its own or
 * carries the nib window name property. Each failed lookup appends the window's name and the ID to
 * one process-wide list, which is copied out by Misses and emptied by ClearMisses. FindControls
 * binds many IDs in a single walk through a hash from name to the IDs' indexes.
 */
#include "ControlLookup.h"

#include "CodeText.h"
#include "NibLoader.h"

#include <QMultiHash>
#include <QWidget>

#include <functional>

namespace {
std::vector<ControlLookup::Miss>& MissList()
{
    // Made on first use and kept until exit; it has no lock.
    static std::vector<ControlLookup::Miss> sMisses;
    return sMisses;
}

bool IsSeparateWindow(const QWidget* inWidget)
{
    // A child that is a top-level window or a nib window (a drawer, a sheet) is skipped together
    // with all of its descendants.
    return inWidget->isWindow() || inWidget->property(NibLoader::kWindowNameProperty).isValid();
}

// The window's widgets in the order a look-up searches them (a widget, then its children, then
// its next sibling), never inside another nib window; true once the visitor has had enough.
bool VisitControls(QWidget* inRoot, const std::function<bool(QWidget*)>& inVisit)
{
    for (QObject* child : inRoot->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || IsSeparateWindow(widget))
            continue;
        // Pre-order: a widget is visited before its children, and the first true ends the whole
        // walk. The root itself is never visited.
        if (inVisit(widget) || VisitControls(widget, inVisit))
            return true;
    }
    return false;
}
} // namespace

QWidget* ControlLookup::FindNamed(QWidget* inRoot, const QString& inName)
{
    QWidget* found = nullptr;
    VisitControls(inRoot, [&](QWidget* inWidget) {
        // The first widget with the name wins, because the walk stops as soon as found is set.
        if (inWidget->objectName() == inName)
            found = inWidget;
        return found != nullptr;
    });
    return found;
}

std::vector<ControlRef> ControlLookup::FindControls(WindowRef inWindow, const std::vector<ControlID>& inIDs)
{
    std::vector<ControlRef> controls(inIDs.size(), nullptr);
    QMultiHash<QString, size_t> wanted;
    // A multi-hash lets repeated IDs share one name; each keeps its own index.
    for (size_t index = 0; index < inIDs.size(); ++index)
        wanted.insert(CodeText::ControlName(inIDs[index]), index);
    size_t left = inIDs.size();
    if (inWindow) {
        VisitControls(inWindow, [&](QWidget* inWidget) {
            // QMultiHash keeps the values of one key together, so the loop visits every index
            // wanting this name and stops at the first other key.
            for (auto at = wanted.find(inWidget->objectName()); at != wanted.end() && at.key() == inWidget->objectName(); ++at) {
                // An index already filled keeps its first widget. Example: the IDs A, B, A start
                // left at 3; the first widget named A fills indexes 0 and 2, leaving 1.
                if (!controls[*at]) {
                    controls[*at] = inWidget;
                    --left;
                }
            }
            return left == 0;
        });
    }
    // With a null window no walk is made, so every ID is recorded as a miss.
    for (size_t index = 0; index < inIDs.size(); ++index) {
        if (!controls[index])
            RecordMiss(inWindow, inIDs[index]);
    }
    return controls;
}

OSStatus ControlLookup::GetControlByID(WindowRef inWindow, const ControlID& inID, ControlRef* outControl)
{
    ControlRef control = inWindow ? FindNamed(inWindow, CodeText::ControlName(inID)) : nullptr;
    if (outControl)
        *outControl = control;
    if (control)
        return noErr;
    RecordMiss(inWindow, inID);
    return paramErr;
}

ControlRef ControlLookup::FindControl(WindowRef inWindow, OSType inSignature, SInt32 inID)
{
    ControlRef control = nullptr;
    // Going through GetControlByID records a miss here too.
    GetControlByID(inWindow, ControlID{inSignature, inID}, &control);
    return control;
}

QWidget* ControlLookup::FindPaneByID(WindowRef inWindow, PaneIDT inID)
{
    QWidget* pane = inWindow ? FindNamed(inWindow, CodeText::PaneName(inID)) : nullptr;
    // A pane miss is recorded with signature 0 and the pane ID.
    if (!pane)
        RecordMiss(inWindow, ControlID{0, inID});
    return pane;
}

WindowRef ControlLookup::NibWindowOf(const QWidget* inControl)
{
    // The control itself is checked first, then each parent up to the top.
    for (const QWidget* widget = inControl; widget; widget = widget->parentWidget()) {
        if (widget->property(NibLoader::kWindowNameProperty).isValid())
            return const_cast<QWidget*>(widget);
    }
    return nullptr;
}

QString ControlLookup::NibWindowName(const QWidget* inWindow)
{
    // A widget without the property also gives an empty string, from the invalid QVariant.
    if (!inWindow)
        return QString();
    return inWindow->property(NibLoader::kWindowNameProperty).toString();
}

void ControlLookup::RecordMiss(WindowRef inWindow, const ControlID& inID)
{
    MissList().push_back(Miss{NibWindowName(inWindow), inID});
}

// Returns a copy, so clearing afterwards does not affect it.
std::vector<ControlLookup::Miss> ControlLookup::Misses() { return MissList(); }

void ControlLookup::ClearMisses() { MissList().clear(); }
