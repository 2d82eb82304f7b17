/*
 * Builds a captioned box of radio buttons registered in a QButtonGroup with their item numbers as
 * ids. The checked id therefore serves as the item index, and buttons are looked up by item
 * number. The box's clicked signal is raised from the button group's toggles.
 */
#include "radio_group.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

RadioGroup::RadioGroup(const QString &title, const QStringList &items, int initialIndex, QWidget *parent)
    : QGroupBox(title, parent), buttons_(new QButtonGroup(this))
{
    auto *column = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto *radio = new QRadioButton(items[i], this);
        buttons_->addButton(radio, i);
        column->addWidget(radio);
    }
    // An initialIndex that names no button leaves every button unchecked, so itemIndex returns -1
    // until a selection is made.
    if (QAbstractButton *initial = buttons_->button(initialIndex))
        initial->setChecked(true);
    // Each change unchecks one button and checks another; only the checked one counts.
    connect(buttons_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            emit clicked();
    });
}

int RadioGroup::itemIndex() const
{
    return buttons_->checkedId();
}

int RadioGroup::count() const
{
    return int(buttons_->buttons().size());
}

void RadioGroup::setItemIndex(int index)
{
    if (QAbstractButton *b = buttons_->button(index))
        b->setChecked(true);
}

QRadioButton *RadioGroup::button(int index) const
{
    // The cast holds because the constructor adds only QRadioButtons; an index with no button
    // gives null.
    return static_cast<QRadioButton *>(buttons_->button(index));
}
