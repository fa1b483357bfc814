/*
 * Keeps the one installed presenter in a function-local slot and falls back to a DialogPresenter
 * made on first need; the default form sheet becomes an alert sheet carrying the form's plain
 * text.
 */
#include "Presenter.h"

#include "DialogPresenter.h"
#include "FormSheet.h"

namespace {
Presenter*& Installed()
{
    static Presenter* sPresenter = nullptr;
    return sPresenter;
}
} // namespace

Presenter::~Presenter()
{
    // Clearing the slot keeps Get from handing out a destroyed presenter.
    if (Installed() == this)
        Installed() = nullptr;
}

Presenter& Presenter::Get()
{
    if (Installed())
        return *Installed();
    static DialogPresenter sDefault;
    return sDefault;
}

Presenter* Presenter::Install(Presenter* inPresenter)
{
    Presenter* previous = Installed();
    Installed() = inPresenter;
    return previous;
}

void Presenter::ShowFormSheet(WindowRef inParent, const FormSheet& inForm, SheetHandler inHandler)
{
    ShowAlertSheet(inParent, inForm.kind, inForm.message, inForm.PlainText(), inForm.buttons, std::move(inHandler));
}
