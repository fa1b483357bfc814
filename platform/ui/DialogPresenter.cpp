#include "DialogPresenter.h"

#include "AlertBox.h"
#include "CFBundle.h"
#include "LMainContext.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {
// Alerts are titled with the program's name (its bundle name), not the executable's.
QString AlertTitle()
{
    const QString name = CFBundle::Main().ValueForInfoDictionaryKey(QStringLiteral("CFBundleName")).ToString();
    return name.isEmpty() ? QApplication::applicationName() : name;
}

AlertBox* MakeAlert(QWidget* inParent, AlertKind inKind, const QString& inMessage, const QString& inExplanation,
                    AlertButtons inButtons)
{
    return new AlertBox(inParent, inKind, AlertTitle(), inMessage, inExplanation, inButtons);
}

// The sheet in front on a window: its newest shown window-modal child (a nib sheet or an alert),
// followed down the sheets stacked on it; the window itself when it has none.
QWidget* FrontSheetOf(QWidget* inWindow)
{
    QWidget* front = inWindow;
    for (bool deeper = true; deeper;) {
        deeper = false;
        const QObjectList children = front->children();
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            auto* sheet = qobject_cast<QWidget*>(*child);
            if (sheet && sheet->isWindow() && sheet->isVisible() && sheet->windowModality() == Qt::WindowModal) {
                front = sheet;
                deeper = true;
                break;
            }
        }
    }
    return front;
}

// Shows a sheet on the front of its window: stacked on the sheet the keys go to now, it takes
// them (Qt gives a window's keys to its newest modal child, which need not be the one in front).
void OpenInFront(AlertBox* inBox, QWidget* inWindow)
{
    if (QWidget* front = FrontSheetOf(inWindow); front != inBox->parentWidget())
        inBox->setParent(front, inBox->windowFlags());
    inBox->open();
    inBox->raise();
    inBox->activateWindow();
}

// Opens a sheet once its window shows: a sheet of a window still being built would come up
// apart from it, and behind it.
class OpenWhenShown : public QObject {
public:
    OpenWhenShown(AlertBox* inBox, QWidget* inWindow)
        : QObject(inBox)
        , mBox(inBox)
        , mWindow(inWindow)
    {
        inWindow->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* inEvent) override
    {
        if (inEvent->type() == QEvent::Show && mWindow) {
            mWindow->removeEventFilter(this);
            QTimer::singleShot(0, mBox, [box = mBox, window = mWindow] {
                if (window)
                    OpenInFront(box, window);
            });
        }
        return false;
    }

private:
    AlertBox* mBox;
    QPointer<QWidget> mWindow;
};

// A program started from the desktop has "/" as its working folder: a chooser given no folder,
// or a bare file name, starts in the user's home instead.
QString StartingPlace(const QString& inPathOrName)
{
    if (inPathOrName.isEmpty())
        return QDir::homePath();
    if (QDir::isRelativePath(inPathOrName))
        return QDir::home().filePath(inPathOrName);
    return inPathOrName;
}
} // namespace

void DialogPresenter::Beep() { QApplication::beep(); }

SInt16 DialogPresenter::ShowAlert(AlertKind inKind, const QString& inMessage, const QString& inExplanation,
                                  AlertButtons inButtons)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return kAlertNotShown;
    std::unique_ptr<AlertBox> box(MakeAlert(nullptr, inKind, inMessage, inExplanation, inButtons));
    box->exec();
    return box->Answer() == kSheetOKCommand ? kAlertStdAlertOKButton : kAlertStdAlertCancelButton;
}

void DialogPresenter::ShowAlertSheet(WindowRef inParent, AlertKind inKind, const QString& inMessage,
                                     const QString& inExplanation, AlertButtons inButtons, SheetHandler inHandler)
{
    OpenSheet(MakeAlert(inParent, inKind, inMessage, inExplanation, inButtons), inParent, std::move(inHandler));
}

void DialogPresenter::ShowFormSheet(WindowRef inParent, const FormSheet& inForm, SheetHandler inHandler)
{
    OpenSheet(new AlertBox(inParent, AlertTitle(), inForm), inParent, std::move(inHandler));
}

void DialogPresenter::OpenSheet(AlertBox* box, WindowRef inParent, SheetHandler inHandler)
{
    box->setWindowModality(inParent ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(box, &QDialog::finished, box,
                     [box, parent = QPointer<QWidget>(inParent), hadParent = inParent != nullptr,
                      handler = std::move(inHandler)](int) mutable {
        // One answer: a second click (a key's delayed click on a box already closing) is not one.
        QObject::disconnect(box, &QDialog::finished, nullptr, nullptr);
        box->setEnabled(false);
        const CommandT command = box->Answer();
        // The handler may start work that lets events through (a mailing's checks): run here, inside
        // the box's own signal, that work could see the box deleted under it, or deliver another
        // sheet's click in its middle. It runs at the application's next pass instead, where no
        // box or other handler is on the stack, after the box is gone; not at all when its window
        // went meanwhile, as a sheet closed with its window never answers.
        LMainContext::Get().Enqueue([box = QPointer<AlertBox>(box), parent, hadParent, handler = std::move(handler),
                                     command] {
            // A sheet stacked on this one stays, on the one below.
            if (box) {
                for (QWidget* stacked : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                    if (stacked->isWindow())
                        stacked->setParent(box->parentWidget(), stacked->windowFlags());
                }
            }
            delete box.data();
            // The keys go back to the sheet now in front (the window manager may give them to the
            // window behind it, where they would go unheard).
            if (parent && parent->isVisible())
                FrontSheetOf(parent)->activateWindow();
            if (handler && (!hadParent || parent))
                handler(command);
        });
    });
    if (!inParent)
        box->open();
    else if (inParent->isVisible())
        OpenInFront(box, inParent);
    else
        new OpenWhenShown(box, inParent);
}

bool DialogPresenter::ChooseOneFile(OSType inFileType, QString* outPath)
{
    // Linux files carry no type: a mailing document is known by its extension.
    const QString filter =
        inFileType == 'Bvto' ? QStringLiteral("Brevanto mailings (*.bvto);;All files (*)") : QString();
    const QString path = QFileDialog::getOpenFileName(nullptr, QString(), StartingPlace(QString()), filter);
    if (outPath)
        *outPath = path;
    return path.isEmpty();
}

std::optional<QStringList> DialogPresenter::ChooseFiles(const QString& inMessage, const QString& inStartFolder)
{
    const QStringList paths = QFileDialog::getOpenFileNames(nullptr, inMessage, StartingPlace(inStartFolder));
    if (paths.isEmpty())
        return std::nullopt;
    return paths;
}

std::optional<QString> DialogPresenter::AskSaveFile(const QString& inTitle, const QString& inDefaultName,
                                                    bool* outReplacing)
{
    // The dialog adds the proposed name's extension to a name typed without one, and asks about
    // replacing the file of that full name.
    QFileDialog dialog(nullptr, inTitle);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QFileInfo(inDefaultName).suffix());
    dialog.selectFile(StartingPlace(inDefaultName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().first();
    if (outReplacing)
        *outReplacing = QFileInfo::exists(path);
    return path;
}

std::optional<QString> DialogPresenter::AskOpenFile(const QString& inTitle, const QString& inPrompt, OSType,
                                                    const QString& inFolder)
{
    QFileDialog dialog(nullptr, inTitle, StartingPlace(inFolder));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, inPrompt.isEmpty() ? QStringLiteral("Open") : inPrompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> DialogPresenter::ChooseFolder(const QString& inTitle, const QString& inStartFolder)
{
    const QString folder = QFileDialog::getExistingDirectory(nullptr, inTitle, StartingPlace(inStartFolder));
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

std::optional<QFont> DialogPresenter::ChooseFont(WindowRef inParent, const QFont& inInitial)
{
    bool chosen = false;
    const QFont font = QFontDialog::getFont(&chosen, inInitial, inParent);
    if (!chosen)
        return std::nullopt;
    return font;
}

SaveChangesAnswer DialogPresenter::AskSaveChanges(WindowRef inParent, const QString& inDocumentName)
{
    QMessageBox box(QMessageBox::Warning, AlertTitle(),
                    QStringLiteral("Do you want to save the changes you made in the document \"%1\"?")
                        .arg(inDocumentName),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, inParent);
    box.setTextFormat(Qt::PlainText); // the name is the file's: never markup
    box.setInformativeText(QStringLiteral("Your changes will be lost if you don't save them."));
    AlertBox::AddQuitKey(&box, [&box] { box.done(QMessageBox::Cancel); });
    switch (box.exec()) {
    case QMessageBox::Save: return SaveChangesAnswer::save;
    case QMessageBox::Discard: return SaveChangesAnswer::dontSave;
    default: return SaveChangesAnswer::cancel;
    }
}
