/*
 * Shows a modal Yes/No box over the given widget's window, or over the active window when there is
 * none; "No" is preselected, and only "Yes" returns true.
 */
#include "question.h"

#include <QApplication>
#include <QMessageBox>

namespace tavro {

bool MessageBoxQuestion::ask(const QString &text)
{
    QWidget *parent = parent_ ? parent_->window() : QApplication::activeWindow();
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace tavro
