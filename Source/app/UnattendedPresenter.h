// UnattendedPresenter: the presenter while the session ends (a logout, a kill), when nobody is
// there to answer and nothing may wait on a person. Alerts are not shown (kAlertNotShown), a
// sheet's handler is never called, every chooser and the save question answer "cancel". The
// log keeps the alert texts, so what would have been said is not lost. GUI thread only.
#pragma once

#include "Presenter.h"

class UnattendedPresenter : public Presenter {
public:
    void Beep() override {}
    SInt16 ShowAlert(AlertKind inKind, const QString& inMessage, const QString& inExplanation,
                     AlertButtons inButtons) override;
    void ShowAlertSheet(WindowRef inParent, AlertKind inKind, const QString& inMessage, const QString& inExplanation,
                        AlertButtons inButtons, SheetHandler inHandler) override;
    bool ChooseOneFile(OSType, QString* outPath) override;
    std::optional<QStringList> ChooseFiles(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> AskSaveFile(const QString&, const QString&, bool*) override { return std::nullopt; }
    std::optional<QString> AskOpenFile(const QString&, const QString&, OSType, const QString&) override
    {
        return std::nullopt;
    }
    SaveChangesAnswer AskSaveChanges(WindowRef, const QString&) override { return SaveChangesAnswer::cancel; }
    std::optional<QString> ChooseFolder(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QFont> ChooseFont(WindowRef, const QFont&) override { return std::nullopt; }
};
