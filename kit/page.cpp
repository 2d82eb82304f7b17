/*
 * Keeps the page's services and caption; a lock disables the page unless the owner lies within it.
 */
#include "page.h"

Page::Page(PageServices &services, const QString &caption, QWidget *parent)
    : QWidget(parent), services_(services), caption_(caption)
{
}

void Page::lockedBy(const QWidget *owner, bool on)
{
    if (!isAncestorOf(owner))
        setEnabled(!on);
}
