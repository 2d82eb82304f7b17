#pragma once
// Focus entry and exit of a guarded field as the user sees them: the focus moving from one control
// of the program to another. A message box, the other window of the program or another program
// taking the focus, a popup (a list's drop-down, a context menu) or a menu bar does not take the
// user out of the field, and the focus coming back from them does not bring the user into it.
#include "timer.h"

#include <Qt>

#include <functional>

class QWidget;

// True for a focus change from one control to another (mouse, Tab, a shortcut, the program moving
// the focus); false for one caused by a window's activation, a popup or a menu bar.
bool IsMoveBetweenControls(Qt::FocusReason reason);

// Runs enter when the user moves into the widget and leave when the user moves out of it to
// another control. A focus change that is no move between controls runs neither, with one
// exception: the focus arriving with a window's activation at a widget the user was not in (the
// widget the window starts in when it is shown) is an entry. A widget hidden by the program is no
// longer entered. Both run guarded: an error is shown through messages and the program goes on.
// messages must outlive the widget.
void OnFocusChange(QWidget *widget, tavro::MessageSink &messages, std::function<void()> enter,
                   std::function<void()> leave);
