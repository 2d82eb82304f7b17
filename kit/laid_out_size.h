#pragma once
class QWidget;

// Keeps the widget at the size its layout first gives it. A label whose text changes on every
// exchange otherwise asks its layout, and every layout above it, to lay out again each time,
// though the window has a fixed size and nothing can move. Use it for texts that always fit.
void KeepLaidOutSize(QWidget *widget);
