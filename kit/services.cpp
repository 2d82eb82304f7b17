/*
 * Checks that a list has a selection, or shows a message and fails.
 */
#include "services.h"

#include <QComboBox>

bool ControlInfoCombo(QComboBox *list, tavro::MessageSink &messages)
{
    if (list->currentIndex() >= 0)
        return true;
    messages.show(QStringLiteral("Информация не корректна"));
    return false;
}
