#pragma once
// A question with the answers "Yes" and "No", put to the user before something that cannot be
// undone. The message sink only shows messages; this one waits for a choice.
#include <QString>

class QWidget;

namespace tavro {

class Question {
public:
    virtual ~Question() = default;
    // True when the user answered "Yes".
    virtual bool ask(const QString &text) = 0;
};

// A modal message box with "Yes" and "No"; "No" is the default button.
class MessageBoxQuestion : public Question {
public:
    explicit MessageBoxQuestion(QWidget *parent = nullptr) : parent_(parent) {}
    bool ask(const QString &text) override;

private:
    QWidget *parent_;
};

} // namespace tavro
