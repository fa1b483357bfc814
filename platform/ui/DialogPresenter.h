// DialogPresenter: the presenter a person sees: AlertBox alerts (modal) and sheets, forms too (window-modal,
// non-blocking, stacked in front of the window's other sheets so that they get its keys, and
// shown once the window is), QFileDialog choosers, the QFontDialog, the save question (a
// QMessageBox, plain text), and the system beep. A sheet's handler runs once, at the application's
// next pass (LMainContext's queued calls), after its box is gone: answers to sheets of different
// windows, given in any order or in one pass, run one after the other, never one inside another's
// work. GUI thread only.
#pragma once

#include "Presenter.h"

class AlertBox;

class DialogPresenter : public Presenter {
public:
    void Beep() override;
    SInt16 ShowAlert(AlertKind inKind, const QString& inMessage, const QString& inExplanation,
                     AlertButtons inButtons) override;
    void ShowAlertSheet(WindowRef inParent, AlertKind inKind, const QString& inMessage, const QString& inExplanation,
                        AlertButtons inButtons, SheetHandler inHandler) override;
    void ShowFormSheet(WindowRef inParent, const FormSheet& inForm, SheetHandler inHandler) override;
    bool ChooseOneFile(OSType inFileType, QString* outPath) override;
    std::optional<QStringList> ChooseFiles(const QString& inMessage, const QString& inStartFolder) override;
    std::optional<QString> AskSaveFile(const QString& inTitle, const QString& inDefaultName,
                                       bool* outReplacing) override;
    std::optional<QString> AskOpenFile(const QString& inTitle, const QString& inPrompt, OSType inFileType,
                                       const QString& inFolder) override;
    std::optional<QString> ChooseFolder(const QString& inTitle, const QString& inStartFolder) override;
    std::optional<QFont> ChooseFont(WindowRef inParent, const QFont& inInitial) override;
    SaveChangesAnswer AskSaveChanges(WindowRef inParent, const QString& inDocumentName) override;

private:
    // Shows the box as a sheet of inParent (an application-modal box without one) and hands its
    // answer to inHandler at the next pass.
    static void OpenSheet(AlertBox* inBox, WindowRef inParent, SheetHandler inHandler);
};
