#pragma once
#include <QString>

#include <initializer_list>

class QPushButton;
class QTabWidget;
class QWidget;

// Keeps the widget at the size its layouts have given it when it is first painted. A label whose
// text changes on every exchange otherwise asks its layout, and every layout above it, to lay out
// again each time, though the window has a fixed size and nothing can move. Use it for texts that
// always fit.
void KeepLaidOutSize(QWidget *widget);

// The same for the sheets of a tab widget in the fixed window: a sheet that lays itself out again
// (a count, a lamp, a value) no longer makes the tab widget lay out and repaint all it holds.
void KeepTabsSteady(QTabWidget *tabs);

// Makes the button wide enough for each of its captions, so a change of caption moves nothing
// beside it.
void FitCaptions(QPushButton *button, std::initializer_list<QString> captions);
