#include "DialogPresenter.h"

#include "CFBundle.h"
#include "LMainContext.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMessageBox>
#include <QPointer>

namespace {
QMessageBox::Icon IconOf(AlertKind inKind)
{
    switch (inKind) {
    case AlertKind::stop: return QMessageBox::Information;
    case AlertKind::caution: return QMessageBox::Warning;
    case AlertKind::note: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// Alerts are titled with the program's name (its bundle name), not the executable's.
QString AlertTitle()
{
    const QString name = CFBundle::Main().ValueForInfoDictionaryKey(QStringLiteral("CFBundleName")).ToString();
    return name.isEmpty() ? QApplication::applicationName() : name;
}

QMessageBox* MakeAlert(QWidget* inParent, AlertKind inKind, const QString& inMessage, const QString& inExplanation,
                       AlertButtons inButtons)
{
    auto* box = new QMessageBox(IconOf(inKind), AlertTitle(), inMessage,
                                inButtons == AlertButtons::ok ? QMessageBox::Ok : QMessageBox::Ok | QMessageBox::Cancel,
                                inParent);
    box->setInformativeText(inExplanation);
    box->setDefaultButton(inButtons == AlertButtons::okCancelDefaultCancel ? QMessageBox::Cancel : QMessageBox::Ok);
    // A stop alert shows the program's own icon, as the alerts the program was written for did:
    // it tells something the user must take in (a mode switched on, a mailing refused), not
    // always an error, so it does not wear the error sign.
    if (inKind == AlertKind::stop && !QApplication::windowIcon().isNull())
        box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    return box;
}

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
    std::unique_ptr<QMessageBox> box(MakeAlert(nullptr, inKind, inMessage, inExplanation, inButtons));
    return box->exec() == QMessageBox::Ok ? kAlertStdAlertOKButton : kAlertStdAlertCancelButton;
}

void DialogPresenter::ShowAlertSheet(WindowRef inParent, AlertKind inKind, const QString& inMessage,
                                     const QString& inExplanation, AlertButtons inButtons, SheetHandler inHandler)
{
    QMessageBox* box = MakeAlert(inParent, inKind, inMessage, inExplanation, inButtons);
    box->setWindowModality(inParent ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, parent = QPointer<QWidget>(inParent), hadParent = inParent != nullptr,
                      handler = std::move(inHandler)](int result) mutable {
        // One answer: a second click (a key's delayed click on a box already closing) is not one.
        QObject::disconnect(box, &QMessageBox::finished, nullptr, nullptr);
        box->setEnabled(false);
        const CommandT command = result == QMessageBox::Ok ? kSheetOKCommand : kSheetCancelCommand;
        // The handler may start work that lets events through (a mailing's checks): run here, inside
        // the box's own signal, that work could see the box deleted under it, or deliver another
        // sheet's click in its middle. It runs at the application's next pass instead, where no
        // box or other handler is on the stack, after the box is gone; not at all when its window
        // went meanwhile, as a sheet closed with its window never answers.
        LMainContext::Get().Enqueue([box = QPointer<QMessageBox>(box), parent, hadParent, handler = std::move(handler),
                                     command] {
            delete box.data();
            if (handler && (!hadParent || parent))
                handler(command);
        });
    });
    box->open();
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
    box.setInformativeText(QStringLiteral("Your changes will be lost if you don't save them."));
    switch (box.exec()) {
    case QMessageBox::Save: return SaveChangesAnswer::save;
    case QMessageBox::Discard: return SaveChangesAnswer::dontSave;
    default: return SaveChangesAnswer::cancel;
    }
}
