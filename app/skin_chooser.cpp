/*
 * Lists SkinNames in a combo box that starts hidden; toggle either shows it with CurrentSkin
 * selected or hides it, and choosing an entry hides it and emits skinPicked.
 */
#include "skin_chooser.h"

#include "skins.h"

SkinChooser::SkinChooser(QWidget *parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("sComboBoxSkin"));
    addItems(SkinNames());
    setMinimumWidth(200);
    hide();
    connect(this, &QComboBox::activated, this, [this] {
        hide();
        emit skinPicked(currentText());
    });
}

void SkinChooser::toggle()
{
    if (isVisible()) {
        hide();
        return;
    }
    setCurrentText(CurrentSkin());
    show();
}
