/*
 * Shows the preferences window and keeps the stored preferences in step with its controls. The
 * constructor loads the nib, installs the event handler and fills every control from the store,
 * driven by the tables of check boxes, choices and text fields below. After that, each check box,
 * popup, slider and arrow stores its value as soon as it sends its command, while the text fields
 * are stored only once, in Cleanup, when the window closes. Only one window exists at a time, held
 * in gPreferencesWindow, which OpenPreferencesWindow reuses. The blacklist pane shows
 * gEnvironment->blacklist through data-browser callbacks and writes the whole list back to the
 * preference store after each import or clear.
 */
#include "CPreferencesWindow.h"

#include "FileErrors.h"
#include "AlertHelpers.h"
#include "ByteDecoders.h"
#include "CEnvironment.h"
#include "CFPreferenceDomain.h"
#include "ControlData.h"
#include "ControlHelpers.h"
#include "ControlLookup.h"
#include "ControlValues.h"
#include "DataBrowser.h"
#include "DownloadFolder.h"
#include "HelpLinks.h"
#include "HelpTags.h"
#include "LException.h"
#include "LThread.h"
#include "MessageMonitor.h"
#include "NibLoader.h"
#include "OptionControlsInAllWindows.h"
#include "PreferenceGetters.h"
#include "Preferences.h"
#include "Presenter.h"
#include "WholeFileWrite.h"
#include "WindowEvents.h"

#include <QComboBox>
#include <QFile>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The window that is open, if any. The constructor sets it only after the controls have loaded, so
// a constructor that throws leaves it unchanged; Cleanup and the destructor clear it only when it
// still points at this object.
CPreferencesWindow* gPreferencesWindow = nullptr;

namespace {

// Most controls are found under this signature; the others below are the tab bar, the per-pane
// containers (IDs 1000 to 1008, that is 999 plus the 1-based pane), the throttle group's extra
// items and the two autosave items.
constexpr OSType kSignature = 'PREF';
constexpr OSType kTabSignature = 'PRTT';
constexpr OSType kPaneSignature = 'PRTB';
constexpr OSType kThrottleSignature = 'THRT';
constexpr OSType kAutoSaveSignature = 'ASST';
constexpr SInt32 kTabID = 1000;
constexpr DataBrowserPropertyID kMailProperty = 'Mail';
// Used with LThread::Delay, which counts in these ticks, in RestartMessageMonitor.
constexpr UInt32 kOneSecond = 60; // ticks
// The port field's digit limit; every other digits-only field is limited to 999999999.
constexpr long kLargestPort = 65535;

// With trueRule only the exact text "true" turns the box on; with falseRule any stored text other
// than the exact "false" turns it on, so "yes" is on under falseRule and off under trueRule.
enum class Rule { trueRule, falseRule }; // on only for "true" / on unless "false"

// One check box: its control ID, its preference key, how the stored text is read, the state used
// when no value is stored, and the command the box sends, which HandleCommand looks up to store
// it.
struct Flag {
    SInt32 id;
    const char* key;
    Rule rule;
    bool absent;
    CommandT command;
};

// Check boxes in the order they load (an enabling box before the controls it enables).
constexpr Flag kFlags[] = {
    {1000, kAutoSaveKey, Rule::trueRule, false, 'ASAV'},
    {1043, kSaveImportedKey, Rule::trueRule, false, 'SIPT'},
    {1001, kMessageMonitorOpenOnLaunchKey, Rule::trueRule, false, 'UPDT'},
    {1068, kMessageMonitorShouldUseExternalAddressKey, Rule::trueRule, false, 'UEXT'},
    {1069, kMessageMonitorUseDNSKey, Rule::trueRule, false, 'UDNS'},
    {1006, kDisplayHelpTagsKey, Rule::falseRule, true, 'DISP'},
    {1053, kDisplayMessageEditorsWithSheetsKey, Rule::falseRule, false, 'DMes'},
    {1054, kRestoreWorkspaceKey, Rule::trueRule, false, 'rstW'},
    {1071, kRegularExpressionKey, Rule::trueRule, false, 'REGX'},
    {1034, kShowPriorityCheckboxKey, Rule::falseRule, false, 'SPRM'},
    {1009, kIncludeMDNHeaderKey, Rule::falseRule, false, 'IMDN'},
    {1036, kIncludeBCCHeaderKey, Rule::falseRule, false, 'BCC '},
    {1010, kIncludeXMailerHeaderKey, Rule::falseRule, true, 'IXML'},
    {1035, kEncodeQPKey, Rule::falseRule, true, 'enQP'},
    {1039, kSenderIsRecipientKey, Rule::trueRule, false, 'sISr'},
    {1026, kPlaySuccessSoundKey, Rule::trueRule, false, 'SSND'},
    {1027, kPlayErrorSoundKey, Rule::falseRule, true, 'ESND'},
    {1038, kStartMailingPausedKey, Rule::trueRule, false, 'PaUs'},
    {1028, kSetSubjectToFilenameKey, Rule::falseRule, true, 'SSTF'},
    {1029, kSetSubjectToTitleKey, Rule::falseRule, true, 'SSTT'},
    {1056, kWarnIfSubjectEmptyKey, Rule::falseRule, true, 'WiSF'},
    {1021, kOpenDefaultEmailerKey, Rule::falseRule, true, 'ODEM'},
    {1041, kEliminateDuplicatesKey, Rule::trueRule, false, 'DuPl'},
    {1062, kSplitPDFsKey, Rule::trueRule, false, 'sPLt'},
    {1063, kConvertTextAttachmentsToPDFKey, Rule::trueRule, false, 'CTaP'},
    {1046, kZipFoldersKey, Rule::trueRule, false, 'ZipF'},
    {1048, kResendOnErrorKey, Rule::trueRule, false, 'RsNd'},
    {1049, kVerifyEmailAddressesKey, Rule::trueRule, false, 'Veml'},
    {1020, kVerboseLoggingKey, Rule::falseRule, false, 'VERB'},
    {1045, kDateStampLogEntriesKey, Rule::falseRule, false, 'sTmp'},
    {1012, kLogKey, Rule::falseRule, true, 'WLOG'},
    {1013, kResetRecipientsKey, Rule::falseRule, true, 'RSET'},
    {1014, kSortErrorsKey, Rule::falseRule, true, 'SORT'},
    {1052, kAutoSaveLogKey, Rule::falseRule, true, 'ASLg'},
    {1067, kInsertContentIDTagsKey, Rule::falseRule, true, 'ICid'},
    {1019, kDoDNSKey, Rule::falseRule, false, 'DDNS'},
    {1050, kUseExternalAddressKey, Rule::trueRule, false, 'exIP'},
    {1047, kSimulateToSelfKey, Rule::falseRule, false, 'SSlf'},
    {1055, kSimulateErrorsKey, Rule::falseRule, false, 'Esim'},
};

// The character-set box: shown from its setting, stored by nobody; its command acts at once.
constexpr SInt32 kCharsetBoxID = 55;
// Handled directly in HandleCommand, which shows or hides the control in every window from the
// box's state.
constexpr CommandT kCharsetCommand = 'eedc';

// Popups and the radio group that store their 1-based value as a number.
struct Choice {
    SInt32 id;
    const char* key;
    CommandT command;
};
// LoadChoices applies a stored value only if it falls within the control's items, and StoreChoice
// writes it back through this same table.
constexpr Choice kChoices[] = {
    {1022, kThrottleTypeKey, 'TTYP'},
    {1024, kThrottleTimeUnitKey, 'TUNT'},
    {1064, kThrottleBatchTypeKey, 'bTyp'},
    {1040, kCodecQualityKey, 'ImQu'},
    {1025, kRelativeURLsKey, 'RELA'},
};
// The image-type popup stores a name rather than a number: item N stands for kImageTypes[N - 1].
constexpr SInt32 kImageTypeID = 1061;
constexpr CommandT kImageTypeCommand = 'IHAT';
constexpr const char* kImageTypes[] = {"PDF", "JPEG", "TIFF"};
// The greeting popup: item 1 stands for "EHLO", item 2 for "HELO".
constexpr SInt32 kHelloID = 1017;
constexpr CommandT kHelloCommand = 'EHLO';

// Text fields in the order they are stored at close.
enum class Substitute { none, defaultIfEmpty, defaultBelowOne };
// One text field. Fields with digits set get a digits-only key filter and a numeric limit when
// loaded.
struct Text {
    SInt32 id;
    const char* key;
    bool digits;
    const char* fallback; // shown for an absent (and for some an empty) value; stored at close
    // With defaultBelowOne, StoreTexts replaces a value whose number is below 1 with the fallback.
    // For example, an empty field or "0" in the message-number field is stored as "12".
    Substitute substitute;
};
// StoreTexts walks this table in order, storing each field and copying two of the values into
// gEnvironment.
constexpr Text kTexts[] = {
    {1015, kXMailerHeaderKey, false, nullptr, Substitute::none},
    {1016, kUserAgentKey, false, nullptr, Substitute::none},
    {1031, kNetworkTimeoutKey, true, "15", Substitute::none},
    {1042, kMessageRetriesKey, true, "2", Substitute::none},
    {1044, kMessageRetriesIntervalKey, true, "10", Substitute::none},
    {1032, kConsecutiveErrorsKey, true, "3", Substitute::none},
    {1023, kThrottleMessageNumberKey, true, "12", Substitute::defaultBelowOne},
    {1030, kThrottleBatchSizeKey, true, "25", Substitute::defaultBelowOne},
    {1033, kAutoSavePeriodKey, true, "10", Substitute::none},
    {1066, kMessageMonitorPortKey, true, "0", Substitute::none},
    {1070, kMessageMonitorIPAddressKey, false, nullptr, Substitute::none},
};
// These IDs repeat those in the tables for the special cases in LoadTexts, StoreTexts and
// RestartMessageMonitor.
constexpr SInt32 kXMailerID = 1015, kUserAgentID = 1016, kNetworkTimeoutID = 1031, kConsecutiveErrorsID = 1032,
                 kAutoSavePeriodID = 1033, kPortID = 1066, kAddressID = 1070, kBatchSizeID = 1030;
// RegroupThrottle shows whole ID ranges, so kSliderID and kSliderCaptionID (1004 to 1005) and
// kMessageNumberID and kTimeUnitID (1023 to 1024) must stay adjacent.
constexpr SInt32 kSliderID = 1004, kSliderCaptionID = 1005, kArrowsID = 1007, kArrowsCaptionID = 1008,
                 kDownloadFolderID = 1002, kBlacklistID = 1057, kBatchCopiesID = 1065, kMessageNumberID = 1023,
                 kTimeUnitID = 1024, kBatchTypeID = 1064;

// The anchor serves as the tab title when the nib has no tabs and as the help-page anchor; the tag
// is the tab's help tag.
struct PaneInfo {
    const char* anchor;
    const char* tag;
};
// Indexed by pane minus one, so the order must match the 1-based pane numbers, including
// kMonitorPane.
constexpr PaneInfo kPanes[CPreferencesWindow::kPaneCount] = {
    {"Saving", "Options for saving, such as autosaving during a mailing."},
    {"Monitor", "Message Monitor options."},
    {"Throttle", "Control the rate and manner mail is delivered."},
    {"Windows", "Specify window behaviors, such as help tags."},
    {"Message", "Message related options, such as optional mail headers."},
    {"Behavior", "Useful options for customizing the programs behavior."},
    {"Logs", "Logging options."},
    {"Special", "Various special parameters that control program behavior."},
    {"Blacklist", "Create a list of email addresses to avoid during a mailing."},
};

// Shown in place of the download folder when GetDownloadFolder fails.
const char kFolderUnreadable[] = "The system value could not be read.";

// Returns the stored text as an owned copy, or null when the key has no value.
std::unique_ptr<char[]> Setting(const char* inKey) { return GetPreference(CString256(inKey)); }

// Writes the value as UTF-8 text under the key.
void Store(const char* inKey, const QString& inValue) { SetPreference(inValue.toUtf8().constData(), CString256(inKey)); }

// An absent value yields the flag's absent field; otherwise the rule decides. For example, with no
// stored value the help-tag box loads as on.
bool ReadFlag(const Flag& inFlag)
{
    const auto value = Setting(inFlag.key);
    if (!value)
        return inFlag.absent;
    return inFlag.rule == Rule::trueRule ? std::strcmp(value.get(), "true") == 0
                                         : std::strcmp(value.get(), "false") != 0;
}

// Linear search of kFlags. It returns null for a command that no box sends, which HandleCommand
// uses to tell flags from other commands.
const Flag* FlagOfCommand(CommandT inCommand)
{
    for (const Flag& flag : kFlags) {
        if (flag.command == inCommand)
            return &flag;
    }
    return nullptr;
}

// The same search over kChoices; the image-type and greeting popups are not in it, so
// HandleCommand and StoreChoice test them separately.
const Choice* ChoiceOfCommand(CommandT inCommand)
{
    for (const Choice& choice : kChoices) {
        if (choice.command == inCommand)
            return &choice;
    }
    return nullptr;
}

// The stored default agent text follows the program's version: an absent or empty text, or
// one that starts with "Brevanto (" (any case), becomes the current default.
QString AgentText(const char* inKey)
{
    // A user's own text is returned as stored. Otherwise the default is built from the
    // environment's version, or from an empty version when there is no environment, and written
    // back, so merely loading the window updates the store. For example, a stored "brevanto (0.9)"
    // is replaced by the current default.
    const auto value = Setting(inKey);
    CString256 stored(value ? value.get() : "");
    if (stored.Length() > 0 && !stored.StartsWithNoCase(kDefaultAgentPrefix))
        return QString::fromUtf8(value.get());
    CString256 fallback;
    MakeDefaultAgentText(gEnvironment ? gEnvironment->version.text : "", fallback);
    Store(inKey, QString::fromUtf8(fallback.text));
    return QString::fromUtf8(fallback.text);
}

// Reads the leading decimal number and gives 0 for an empty or non-numeric text, so "" and "abc"
// both count as below 1 for defaultBelowOne.
long NumberOf(const QString& inText) { return std::atol(inText.toUtf8().constData()); }

} // namespace

// ---------------------------------------------------------------------------------------------
// Life cycle

CPreferencesWindow::CPreferencesWindow()
{
    // The nib and the window must both load, or the constructor throws before anything is
    // registered. The handler is installed before LoadControls so that commands raised while the
    // controls load are handled here.
    const OSStatus error = NibLoader::CreateNibReference(QStringLiteral("Preferences"), mNib);
    if (error != noErr)
        throw LException(error, "the nib \"Preferences\" could not be opened");
    mWindow = mNib->CreateWindow(QStringLiteral("PreferencesWindow"));
    if (!mWindow)
        throw LException(paramErr, mNib->LastError().toStdString());
    WindowEvents::InstallWindowEventHandler(mWindow, [this](WindowEvent& ioEvent) { return HandleEvent(ioEvent); });
    LoadControls();
    gPreferencesWindow = this;
    BringToFront();
}

// Removing the handler first means no event reaches this object once it is destroyed.
CPreferencesWindow::~CPreferencesWindow()
{
    if (gPreferencesWindow == this)
        gPreferencesWindow = nullptr;
    if (mWindow) {
        WindowEvents::InstallWindowEventHandler(mWindow, {});
        mWindow->deleteLater(); // it may be delivering the event that closed it
    }
}

// Shows, raises and activates the window, both when it is built and when OpenPreferencesWindow
// finds it already open.
void CPreferencesWindow::BringToFront()
{
    mWindow->show();
    mWindow->raise();
    mWindow->activateWindow();
}

// Both the close event and the 'CLOS' command lead here, and mClosed makes the second call do
// nothing. The last pane and the text fields are stored before the window hides, and the base
// Cleanup runs last, after all use of members.
void CPreferencesWindow::Cleanup()
{
    if (mClosed)
        return;
    mClosed = true;
    Store(kLastPreferencePaneKey, QString::number(mCurrentPane));
    StoreTexts();
    mWindow->hide();
    if (gPreferencesWindow == this)
        gPreferencesWindow = nullptr;
    CCleanupObject::Cleanup();
}

// Finds a control by ID under the window's main signature.
ControlRef CPreferencesWindow::Control(SInt32 inID) const { return ControlLookup::FindControl(mWindow, kSignature, inID); }

// ---------------------------------------------------------------------------------------------
// Loading

void CPreferencesWindow::LoadControls()
{
    // The tabs must exist before a pane is selected. A stored pane that is not a number reads as
    // 0, which SelectPane turns into pane 1. RegroupThrottle reads the throttle-type popup (1022),
    // so it runs after LoadChoices has set that popup.
    InstallTabs();
    const auto pane = Setting(kLastPreferencePaneKey);
    SelectPane(pane ? SInt32(std::atol(pane.get())) : 1);
    LoadFlags();
    LoadChoices();
    LoadTexts();
    InstallSliderAndArrows();
    ShowDownloadFolder();
    RegroupThrottle(GetControl32BitValue(Control(1022)));
    InstallBlacklist();
}

// At load, only the enabling part of the three enabling boxes is applied. The other side effects
// in StoreFlag, such as help tags, logging or alerts, run only when a box changes.
void CPreferencesWindow::LoadFlags()
{
    for (const Flag& flag : kFlags) {
        const bool on = ReadFlag(flag);
        SetControl32BitValue(Control(flag.id), on ? 1 : 0);
        switch (flag.command) {
        case 'ASAV':
        case 'IXML':
        case 'WLOG':
            ApplyFlagEffect(flag.command, on); // only the enabling part: see ApplyFlagEffect
            break;
        default:
            break;
        }
    }
    SetControl32BitValue(Control(kCharsetBoxID), GetShowCharsetCheckbox() ? 1 : 0);
}

// A radio group is not a combo box and is taken to have 3 items. An absent value, an out-of-range
// value or a missing control leaves the nib's value; for example, a stored "4" in the radio group
// is ignored.
void CPreferencesWindow::LoadChoices()
{
    for (const Choice& choice : kChoices) {
        const auto value = Setting(choice.key);
        ControlRef control = Control(choice.id);
        if (!value || !control)
            continue;
        const long stored = std::atol(value.get());
        const SInt32 count = qobject_cast<QComboBox*>(control) ? CountPopupItems(control) : 3;
        if (stored >= 1 && stored <= count)
            SetControl32BitValue(control, SInt32(stored));
    }
    // An unknown type name matches no item and leaves the nib's selection.
    if (const auto type = Setting(kImageHTMLAsTypeKey)) {
        for (SInt32 item = 1; item <= SInt32(std::size(kImageTypes)); ++item) {
            if (std::strcmp(type.get(), kImageTypes[item - 1]) == 0)
                SetControl32BitValue(Control(kImageTypeID), item);
        }
    }
    // An absent value or the exact "EHLO" selects item 1; any other text selects item 2.
    const auto hello = Setting(kSMTPHelloKey);
    SetControl32BitValue(Control(kHelloID), !hello || std::strcmp(hello.get(), "EHLO") == 0 ? 1 : 2);
}

// Fills each field in kTexts, with special handling for the agent texts, the batch size and fields
// with a fallback.
void CPreferencesWindow::LoadTexts()
{
    for (const Text& text : kTexts) {
        ControlRef field = Control(text.id);
        if (text.digits) {
            // The filter is passed by address, so SetControlData receives the pointer value
            // itself.
            const ControlKeyFilterProcPtr filter = DigitsOnlyKeyFilter;
            SetControlData(field, 0, 'fltr', sizeof(filter), &filter);
            LimitDigitsField(field, text.id == kPortID ? kLargestPort : 999999999);
        }
        // The two agent fields always show a concrete text; AgentText may also write the default
        // to the store.
        if (text.id == kXMailerID || text.id == kUserAgentID) {
            SetControlText(field, AgentText(text.key));
            continue;
        }
        const auto value = Setting(text.key);
        const bool empty = !value || value.get()[0] == 0;
        // For the batch size, a stored value is shown even when it is empty; only an absent value
        // keeps the nib's text.
        if (text.id == kBatchSizeID) {
            if (value)
                SetControlText(field, QString::fromUtf8(value.get()));
            continue; // absent: the nib's text stays
        }
        // Absent or empty values show the fallback. Of these, only the network timeout, the
        // retries, the retry interval and the consecutive errors are also written to the store at
        // once; the others are written at close.
        if (empty && text.fallback) {
            SetControlText(field, QString::fromLatin1(text.fallback));
            // The four network numbers are in the store from the first display on.
            if (text.id == kNetworkTimeoutID || text.id == kConsecutiveErrorsID || text.id == 1042 || text.id == 1044)
                Store(text.key, QString::fromLatin1(text.fallback));
            continue;
        }
        SetControlText(field, value ? QString::fromUtf8(value.get()) : QString());
    }
}

// Tabs are added only when the nib has none. The tab bar reports a 0-based index, which becomes a
// 1-based pane; -1, meaning no tab, and the pane already shown are ignored, so setting the tab to
// the current pane selects nothing again.
void CPreferencesWindow::InstallTabs()
{
    auto* tabs = qobject_cast<QTabBar*>(ControlLookup::FindControl(mWindow, kTabSignature, kTabID));
    if (!tabs)
        return;
    if (tabs->count() == 0) {
        for (const PaneInfo& pane : kPanes)
            tabs->addTab(QString::fromLatin1(pane.anchor));
    }
    for (SInt32 pane = 1; pane <= kPaneCount; ++pane)
        HelpTags::SetTabHelpTag(tabs, pane, QString::fromLatin1(kPanes[pane - 1].tag));
    QObject::connect(tabs, &QTabBar::currentChanged, mWindow, [this](int inIndex) {
        if (inIndex + 1 != mCurrentPane && inIndex >= 0)
            SelectPane(inIndex + 1);
    });
}

// The slider sends its command when let go (or moved by a key); its caption follows it while
// it is dragged. The arrows store every step.
void CPreferencesWindow::InstallSliderAndArrows()
{
    // Without a stored delay the slider keeps the nib's value; the caption is shown either way.
    if (const auto stored = Setting(kThrottlePeriodDelayKey))
        SetControl32BitValue(Control(kSliderID), SInt32(std::atol(stored.get())));
    SetDelayCaption(Control(kSliderID), Control(kSliderCaptionID));
    if (auto* slider = qobject_cast<QSlider*>(Control(kSliderID))) {
        QObject::connect(slider, &QSlider::valueChanged, mWindow,
                         [this] { SetDelayCaption(Control(kSliderID), Control(kSliderCaptionID)); });
        QObject::connect(slider, &QSlider::sliderReleased, mWindow, [this] { StoreSlider(); });
        // A key or page action other than a plain slider move stores the value only when the
        // slider is not held. Qt emits actionTriggered before it applies the new value, so the
        // store is queued until the value has changed.
        QObject::connect(slider, &QSlider::actionTriggered, mWindow, [this, slider](int inAction) {
            if (inAction != QAbstractSlider::SliderMove && !slider->isSliderDown())
                QMetaObject::invokeMethod(mWindow, [this] { StoreSlider(); }, Qt::QueuedConnection);
        });
    }
    // The tag delay defaults to 2 when absent. The caption shows the value the control actually
    // holds after it is set, which may differ from the stored number if the control's range limits
    // it.
    const auto delay = Setting(kTagDelayKey);
    const SInt32 tagDelay = delay ? SInt32(std::atol(delay.get())) : 2;
    SetControl32BitValue(Control(kArrowsID), tagDelay);
    SetControlTitleWithCFString(Control(kArrowsCaptionID), QString::number(GetControl32BitValue(Control(kArrowsID))));
    if (auto* arrows = qobject_cast<QSpinBox*>(Control(kArrowsID))) {
        QObject::connect(arrows, &QSpinBox::valueChanged, mWindow, [this] { StoreArrows(); });
    }
}

// Shows the folder from GetDownloadFolder, or the fixed message when it fails.
void CPreferencesWindow::ShowDownloadFolder()
{
    QString folder;
    SetControlTitleWithCFString(Control(kDownloadFolderID), GetDownloadFolder(folder) == noErr
                                                                  ? folder
                                                                  : QString::fromLatin1(kFolderUnreadable));
}

// ---------------------------------------------------------------------------------------------
// Panes and regrouping

void CPreferencesWindow::SelectPane(SInt32 inPane)
{
    // An out-of-range pane becomes 1. Every pane container is hidden first, so exactly one
    // container is shown even if several were visible.
    if (inPane < 1 || inPane > kPaneCount)
        inPane = 1;
    for (SInt32 pane = 1; pane <= kPaneCount; ++pane)
        HideControl(ControlLookup::FindControl(mWindow, kPaneSignature, 999 + pane));
    mCurrentPane = inPane;
    SetControl32BitValue(ControlLookup::FindControl(mWindow, kTabSignature, kTabID), inPane);
    ShowControl(ControlLookup::FindControl(mWindow, kPaneSignature, 999 + inPane));
}

// Type 1 shows the delay group only, type 2 the per-unit group only, and type 3 the delay group
// plus the batch controls. Any other value leaves visibility as it was, which covers a popup still
// at 0.
void CPreferencesWindow::RegroupThrottle(SInt32 inType)
{
    if (inType < 1 || inType > 3)
        return;
    auto show = [this](OSType inSignature, SInt32 inFirst, SInt32 inLast, bool inVisible) {
        for (SInt32 id = inFirst; id <= inLast; ++id)
            SetControlVisibility(ControlLookup::FindControl(mWindow, inSignature, id), inVisible, true);
    };
    const bool delay = inType != 2, perUnit = inType == 2, batches = inType == 3;
    show(kThrottleSignature, 1, 7, delay);
    show(kThrottleSignature, 8, 9, perUnit);
    show(kThrottleSignature, 10, 11, batches);
    show(kSignature, kSliderID, kSliderCaptionID, delay);
    show(kSignature, kMessageNumberID, kTimeUnitID, perUnit);
    for (SInt32 id : {kBatchSizeID, kBatchTypeID, kBatchCopiesID})
        show(kSignature, id, id, batches);
}

// Enables or disables every control in the list together.
void CPreferencesWindow::EnableGroup(std::initializer_list<ControlRef> inControls, bool inEnabled)
{
    for (ControlRef control : inControls) {
        if (inEnabled)
            EnableControl(control);
        else
            DisableControl(control);
    }
}

// ---------------------------------------------------------------------------------------------
// Commands

OSStatus CPreferencesWindow::HandleEvent(WindowEvent& ioEvent)
{
    if (mClosed)
        return eventNotHandledErr;
    switch (ioEvent.kind) {
    case WindowEventKind::commandProcess:
        HandleCommand(ioEvent.command);
        return noErr;
    case WindowEventKind::close:
        Cleanup();
        return eventNotHandledErr; // the window closes as usual
    default:
        return eventNotHandledErr;
    }
}

// Flags are tried first, then choices, then the fixed commands. Returns false for a command this
// window does not know.
bool CPreferencesWindow::HandleCommand(CommandT inCommand)
{
    if (FlagOfCommand(inCommand)) {
        StoreFlag(inCommand);
        return true;
    }
    if (ChoiceOfCommand(inCommand) || inCommand == kImageTypeCommand || inCommand == kHelloCommand) {
        StoreChoice(inCommand);
        return true;
    }
    switch (inCommand) {
    // Nothing is stored here; the control's state is applied to all windows at once.
    case kCharsetCommand:
        ShowControlInAllWindows(GetControl32BitValue(Control(kCharsetBoxID)) != 0);
        return true;
    case 'WAIT':
        StoreSlider();
        return true;
    case 'INCR':
        StoreArrows();
        return true;
    case 'CHNG':
        ChooseDownloadFolder();
        return true;
    case 'RsRT':
        RestartMessageMonitor();
        return true;
    case 'VIEW':
        ShowLogFile();
        return true;
    case 'HELP':
        OpenHelp();
        return true;
    case 'LdBl':
        ImportBlacklist();
        return true;
    case 'ExBl':
        ExportBlacklist();
        return true;
    case 'ClBl':
        ClearBlacklist();
        return true;
    case 'CLOS':
        // Every change is kept as it is made; the fields are stored as the window closes.
        if (mWindow)
            mWindow->close();
        return true;
    default:
        return false;
    }
}

// HandleCommand calls this only after FlagOfCommand has found the command. The box's state is
// stored as "true" or "false", which ReadFlag reads back under either rule.
void CPreferencesWindow::StoreFlag(CommandT inCommand)
{
    const Flag* flag = FlagOfCommand(inCommand);
    const bool on = GetControl32BitValue(Control(flag->id)) != 0;
    Store(flag->key, QString::fromLatin1(on ? "true" : "false"));
    ApplyFlagEffect(inCommand, on);
    switch (inCommand) {
    case 'DISP':
        HelpTags::Get().SetEnabled(on);
        break;
    case 'VERB':
        if (gEnvironment)
            gEnvironment->SetOption(on ? 1 : 0);
        break;
    case 'WLOG':
        if (gEnvironment) {
            if (on)
                gEnvironment->OpenLog();
            else
                gEnvironment->CloseLog();
        }
        break;
    case 'SPRM':
        // The box's state is passed straight to HideControlInAllWindows, so checking it hides that
        // control in every window.
        HideControlInAllWindows(on);
        break;
    case 'DMes':
        ShowStandardAlert(QStringLiteral("Changes take effect the next time you launch Brevanto."), QString());
        break;
    default:
        break;
    }
}

// The enabling that follows a box, both when it loads and when it changes.
void CPreferencesWindow::ApplyFlagEffect(CommandT inCommand, bool inOn)
{
    switch (inCommand) {
    case 'ASAV':
        EnableGroup({Control(kAutoSavePeriodID), ControlLookup::FindControl(mWindow, kAutoSaveSignature, 1),
                     ControlLookup::FindControl(mWindow, kAutoSaveSignature, 2)},
                    inOn);
        break;
    case 'IXML':
        EnableGroup({Control(kXMailerID)}, inOn);
        break;
    case 'WLOG':
        // The verbose-logging (1020) and date-stamp (1045) boxes are usable only while logging is
        // on.
        EnableGroup({Control(1020), Control(1045)}, inOn);
        break;
    default:
        break;
    }
}

// The image type is stored by name (item 2 is "JPEG", item 3 "TIFF", anything else "PDF"), and the
// greeting as "HELO" for item 2, otherwise "EHLO". Other choices store their item number, and a
// throttle-type change regroups the controls before it is stored.
void CPreferencesWindow::StoreChoice(CommandT inCommand)
{
    if (inCommand == kImageTypeCommand) {
        const SInt32 item = GetControl32BitValue(Control(kImageTypeID));
        Store(kImageHTMLAsTypeKey, QString::fromLatin1(item == 2 ? "JPEG" : item == 3 ? "TIFF" : "PDF"));
        return;
    }
    if (inCommand == kHelloCommand) {
        Store(kSMTPHelloKey, QString::fromLatin1(GetControl32BitValue(Control(kHelloID)) == 2 ? "HELO" : "EHLO"));
        return;
    }
    const Choice* choice = ChoiceOfCommand(inCommand);
    const SInt32 value = GetControl32BitValue(Control(choice->id));
    if (inCommand == 'TTYP')
        RegroupThrottle(value);
    Store(choice->key, QString::number(value));
}

// The caption is refreshed before the value is stored, since a key action may arrive without a
// drag.
void CPreferencesWindow::StoreSlider()
{
    SetDelayCaption(Control(kSliderID), Control(kSliderCaptionID));
    Store(kThrottlePeriodDelayKey, QString::number(GetControl32BitValue(Control(kSliderID))));
}

// Stores the value, shows it in the caption and hands it to the help tags multiplied by 1000; for
// example, 3 becomes 3000.
void CPreferencesWindow::StoreArrows()
{
    const SInt32 value = GetControl32BitValue(Control(kArrowsID));
    Store(kTagDelayKey, QString::number(value));
    SetControlTitleWithCFString(Control(kArrowsCaptionID), QString::number(value));
    HelpTags::Get().SetDelay(value * 1000);
}

// Each field is stored as typed except for the defaultBelowOne substitution. The network timeout
// and the consecutive errors are also copied into gEnvironment, where an empty field takes the
// environment's default and non-numeric text becomes 0.
void CPreferencesWindow::StoreTexts()
{
    for (const Text& text : kTexts) {
        QString value = GetControlText(Control(text.id));
        if (text.substitute == Substitute::defaultBelowOne && NumberOf(value) < 1)
            value = QString::fromLatin1(text.fallback);
        Store(text.key, value);
        if (!gEnvironment)
            continue;
        if (text.id == kNetworkTimeoutID)
            gEnvironment->networkTimeout = value.isEmpty() ? CEnvironment::kDefaultNetworkTimeout : SInt32(NumberOf(value));
        else if (text.id == kConsecutiveErrorsID)
            gEnvironment->consecutiveErrors =
                value.isEmpty() ? CEnvironment::kDefaultConsecutiveErrors : SInt32(NumberOf(value));
    }
}

// Starts the chooser at the current folder, ignoring a read error. The display is refreshed only
// when a folder was chosen and SetDownloadFolder accepted it.
void CPreferencesWindow::ChooseDownloadFolder()
{
    QString start;
    GetDownloadFolder(start);
    const std::optional<QString> folder = Presenter::Get().ChooseFolder(QStringLiteral("Choose a Download Folder"), start);
    if (folder && SetDownloadFolder(*folder) == noErr)
        ShowDownloadFolder();
}

// The port and address are stored first so that the restarted monitor sees the edited values. When
// the monitor is on, it is toggled twice with one second between the toggles; when it is off, only
// an alert is shown.
void CPreferencesWindow::RestartMessageMonitor()
{
    Store(kMessageMonitorPortKey, GetControlText(Control(kPortID)));
    Store(kMessageMonitorIPAddressKey, GetControlText(Control(kAddressID)));
    if (!gEnvironment || !gEnvironment->monitorOn) {
        ShowStandardAlert(QStringLiteral("The Message Monitor is not on."),
                          QStringLiteral("There is no need to restart it."));
        return;
    }
    ToggleMessageMonitor(true);
    LThread::Delay(kOneSecond);
    ToggleMessageMonitor(true);
}

// Pane 1, or a tab value outside 2 to kPaneCount, opens the first anchor.
void CPreferencesWindow::OpenHelp()
{
    const SInt32 tab = GetControl32BitValue(ControlLookup::FindControl(mWindow, kTabSignature, kTabID));
    const char* anchor = tab >= 2 && tab <= kPaneCount ? kPanes[tab - 1].anchor : kPanes[0].anchor;
    LaunchThroughInternetConfig(HelpFolderURL(QStringLiteral("Preferences.html#") + QLatin1String(anchor)));
}

// ---------------------------------------------------------------------------------------------
// Blacklist

void CPreferencesWindow::InstallBlacklist()
{
    auto* list = qobject_cast<DataBrowser*>(Control(kBlacklistID));
    if (!list)
        return;
    DataBrowserCallbacks callbacks;
    callbacks.itemData = [](DataBrowser*, DataBrowserItemID inItem, DataBrowserPropertyID inProperty,
                            DataBrowserItemData& ioData, bool inSetValue) -> OSStatus {
        if (inProperty != kMailProperty)
            return errDataBrowserPropertyNotSupported;
        if (inSetValue || !gEnvironment || inItem < 1 || inItem > DataBrowserItemID(gEnvironment->blacklist.size()))
            return noErr;
        ioData.text = gEnvironment->blacklist.at(qsizetype(inItem - 1));
        return noErr;
    };
    callbacks.compare = [](DataBrowser*, DataBrowserItemID inA, DataBrowserItemID inB, DataBrowserPropertyID) {
        if (!gEnvironment)
            return false;
        const QStringList& list = gEnvironment->blacklist;
        const qsizetype a = qsizetype(inA) - 1, b = qsizetype(inB) - 1;
        if (a < 0 || b < 0 || a >= list.size() || b >= list.size())
            return false;
        return list.at(a).compare(list.at(b), Qt::CaseInsensitive) < 0;
    };
    list->SetCallbacks(std::move(callbacks));
    list->SetSortProperty(kMailProperty);
    FillBlacklist();
}

// Rebuilds the rows from scratch, one item per address currently in the environment's list, so
// every change to the list must be followed by this call.
void CPreferencesWindow::FillBlacklist()
{
    auto* list = qobject_cast<DataBrowser*>(Control(kBlacklistID));
    if (!list)
        return;
    list->RemoveAllItems();
    if (gEnvironment)
        list->AddItems(UInt32(gEnvironment->blacklist.size()));
    list->scrollToTop();
}

// Writes the whole list as an array of strings under the blacklist key. Its callers check
// gEnvironment before calling it.
void CPreferencesWindow::StoreBlacklist()
{
    CFPropertyList::Array addresses;
    for (const QString& address : gEnvironment->blacklist)
        addresses.append(CFPropertyList(address));
    CFPreferenceDomain::Application().SetValue(QString::fromLatin1(kBlacklistKey), CFPropertyList(addresses));
}

// Decodes the bytes, turns CRLF and LF into CR, drops one trailing break and splits on CR. For
// example, "a\r\nb\n" gives ["a", "b"], and "a\n\nb" keeps an empty middle entry: ["a", "", "b"].
// Empty text gives an empty list.
QStringList CPreferencesWindow::ReadAddressLines(const QByteArray& inBytes)
{
    QString text = DecodeTextFileBytes(inBytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\r'));
}

// Lines are appended to the existing list, with duplicates kept. A cancelled dialog, a read error
// or a file over kLargestListFile returns silently, and an empty file changes nothing.
void CPreferencesWindow::ImportBlacklist()
{
    const std::optional<QString> path =
        Presenter::Get().AskOpenFile(QStringLiteral("Choose File"), QStringLiteral("Choose"), 'TEXT', QString());
    if (!path || !gEnvironment)
        return;
    QByteArray bytes;
    if (ReadWholeFileBytes(path->toStdString(), &bytes, kLargestListFile) != noErr)
        return;
    const QStringList lines = ReadAddressLines(bytes);
    if (lines.isEmpty())
        return;
    gEnvironment->blacklist.append(lines);
    FillBlacklist();
    StoreBlacklist();
}

// Exports one address per line, joined with LF, as UTF-8. The file is written atomically, and on
// failure the alert names the path and the error.
void CPreferencesWindow::ExportBlacklist()
{
    if (!gEnvironment || gEnvironment->blacklist.isEmpty()) {
        ShowStandardAlert(QStringLiteral("There are no recipients to export."), QString());
        return;
    }
    const std::optional<QString> path =
        Presenter::Get().AskSaveFile(QStringLiteral("Export Blacklist"), QStringLiteral("Blacklist Recipients.txt"),
                                     nullptr);
    if (!path)
        return;
    const QByteArray bytes = gEnvironment->blacklist.join(QLatin1Char('\n')).toUtf8();
    const OSErr error = WriteWholeFileAtomically(path->toUtf8().toStdString(), bytes.constData(),
                                                 size_t(bytes.size()), WholeFileMode::ReplaceAsNew);
    if (error != noErr)
        ShowStandardAlert(QStringLiteral("The blacklist could not be exported to \"%1\".").arg(*path),
                          QStringLiteral("The file could not be written (%1); it was left as it was.")
                              .arg(QString::fromStdString(FileErrorWords(error))));
}

// An empty list only beeps. Otherwise the list is cleared, redisplayed and stored only after the
// user confirms with OK.
void CPreferencesWindow::ClearBlacklist()
{
    if (!gEnvironment || gEnvironment->blacklist.isEmpty()) {
        Presenter::Get().Beep();
        return;
    }
    if (ShowCautionAlert(QStringLiteral("Are you sure you want to clear the blacklist?"),
                         QStringLiteral("This operation can't be undone.")) != kAlertStdAlertOKButton)
        return;
    gEnvironment->blacklist.clear();
    FillBlacklist();
    StoreBlacklist();
}

// ---------------------------------------------------------------------------------------------

void OpenPreferencesWindow()
{
    if (gPreferencesWindow) {
        gPreferencesWindow->BringToFront();
        return;
    }
    new CPreferencesWindow; // lives until it closes; a failure throws and leaves nothing behind
}

// If building the window throws, the exception leaves before the pane is selected; otherwise
// gPreferencesWindow is set by then.
void ShowPreferencesWindow()
{
    OpenPreferencesWindow();
    gPreferencesWindow->SelectPane(CPreferencesWindow::kMonitorPane);
}
