#pragma once
#include <QString>

class QWidget;

// Where the user wants a file written: the program asks a dialog, tests answer for the user.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen path, or an empty text when the user cancelled.
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &suggested,
                                 const QString &filter) = 0;
};
