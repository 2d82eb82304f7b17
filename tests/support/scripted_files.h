#pragma once
#include "file_chooser.h"

#include <QStringList>

namespace tavro::test {

// Answers the file dialogs as the test says: a path, or empty for a cancelled dialog.
class ScriptedFileChooser : public FileChooser {
public:
    QString answer;
    QStringList asked; // the captions of the dialogs shown
    QString saveFileName(QWidget *, const QString &caption, const QString &, const QString &) override
    {
        asked << caption;
        return answer;
    }
};

} // namespace tavro::test
