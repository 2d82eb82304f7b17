#pragma once
// A page of the main window. It owns its controls, its request records and timers, the answers
// to its request tags and its reactions to the link; the window lists the pages and tells each
// when it is entered and left.
//
// A page makes each widget under the parent it stays with, the container first
// (`new QLabel(text, group)`): under the skin's style sheet, a made widget moved to another parent
// is restyled with everything in it, and built bottom-up a page was restyled up to four times over.
#include "guard.h"
#include "services.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QComboBox;
class QLineEdit;

class Page : public QWidget {
    Q_OBJECT
public:
    struct Answer {
        tavro::RequestTag tag;
        tavro::Link::Handler handler;
    };

    // The page's part of the "Связь" fields the window keeps in step across pages.
    struct ConnectionFields {
        enum class OnEntry { LoadAll, LoadPortNumber, Nothing };
        QComboBox *port = nullptr;
        QComboBox *speed = nullptr;
        QLineEdit *logicalNumber = nullptr;
        QLineEdit *reportedLogicalNumber = nullptr; // read-only; a change re-checks the first page's
        OnEntry onEntry = OnEntry::Nothing;         // how the port is set up when the page is entered
        bool leaveOnPortFailure = false;            // a port message must not appear over this page
        bool portFallsBackToFirst = false;          // a port that fails here is not left in use: Comm1 is
    };

    Page(PageServices &services, const QString &caption, QWidget *parent = nullptr);

    QString tabCaption() const { return caption_; }
    virtual QList<Answer> answers() { return {}; }
    virtual ConnectionFields connectionFields() const { return {}; }
    // portReady: the port was set up for the page as its fields ask.
    virtual void entered(bool portReady) { (void)portReady; }
    virtual void left() {}
    // The common answer to a list or word write (the window shows the confirmation first).
    virtual void writeConfirmed(tavro::RequestTag tag, std::uint16_t reg)
    {
        (void)tag;
        (void)reg;
    }
    // The user asked for the parts the program keeps hidden by default.
    virtual void revealHidden() {}
    // The page's tab is hidden until the user asks for the hidden parts. The window hides the tab
    // before the page is built, so it reads the class's constant; the page answers the same.
    static constexpr bool kHiddenByDefault = false;
    virtual bool hiddenByDefault() const { return kHiddenByDefault; }
    // A cycle on another page locks this one, or a part of this page (owner lies inside it).
    virtual void lockedBy(const QWidget *owner, bool on);

protected:
    // A button's click runs guarded: an error is shown and the program goes on.
    template <class Handler> void onClick(QAbstractButton *button, Handler handler);

    PageServices &services_;

private:
    QString caption_;
};

template <class Handler> void Page::onClick(QAbstractButton *button, Handler handler)
{
    connect(button, &QAbstractButton::clicked, this, tavro::Guarded(services_.messages, handler));
}
