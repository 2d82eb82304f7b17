/*
 * Lays out the "Связь" band as one horizontal row inside a captioned group box. It also makes the
 * small widgets pages put into that band: port and speed selectors, fixed-text labels,
 * logical-number fields and tab sheets. Each factory sets the object name from a Latin-1 C string,
 * gives the widget its parent and sets a minimum or fixed width. The port selector announces that
 * its list is opening before it shows it.
 */
#include "connection_strip.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

ConnectionStrip::ConnectionStrip(const char *objectName, QWidget *parent)
    : QGroupBox(QStringLiteral("Связь"), parent), row_(new QHBoxLayout(this))
{
    setObjectName(QString::fromLatin1(objectName));
    row_->setContentsMargins(8, 4, 8, 6);
    row_->setSpacing(6);
    // A fixed vertical policy keeps the band at its row's height when the page grows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ConnectionStrip::addField(const QString &caption, QWidget *field)
{
    auto *label = new QLabel(caption, this);
    // The buddy lets the label's mnemonic move focus to its field.
    label->setBuddy(field);
    // The 10-pixel gap goes only between items, so the first caption sits at the row's margin.
    if (row_->count() > 0)
        row_->addSpacing(10);
    row_->addWidget(label);
    row_->addWidget(field);
}

void ConnectionStrip::addWidget(QWidget *widget)
{
    row_->addWidget(widget);
}

void ConnectionStrip::addSpacing(int pixels)
{
    row_->addSpacing(pixels);
}

void ConnectionStrip::addStretch()
{
    row_->addStretch();
}

QStringList SpeedItems()
{
    return {QStringLiteral("1200"), QStringLiteral("2400"),  QStringLiteral("4800"),
            QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400")};
}

void PortSelector::showPopup()
{
    // Emitted before the base call, so handlers can relabel items before the list appears.
    emit aboutToOpen();
    QComboBox::showPopup();
}

PortSelector *NewPortSelector(const char *objectName, QWidget *parent)
{
    auto *box = new PortSelector(parent);
    box->setObjectName(QString::fromLatin1(objectName));
    // Each item carries its port number as data, for example "Comm3" carries 3; sixteen visible
    // items show the whole list without scrolling.
    for (int port = 1; port <= 16; ++port)
        box->addItem(QStringLiteral("Comm%1").arg(port), port);
    box->setMaxVisibleItems(16);
    box->setMinimumWidth(80);
    return box;
}

QComboBox *NewSpeedSelector(const char *objectName, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(objectName));
    for (const QString &speed : SpeedItems())
        box->addItem(speed, speed.toInt());
    // Index 3 is "9600" in SpeedItems' order.
    box->setCurrentIndex(3);
    box->setMinimumWidth(80);
    return box;
}

QLabel *NewFixedText(const QString &text, const char *objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    label->setContentsMargins(4, 1, 4, 1);
    label->setMinimumWidth(64);
    return label;
}

QLineEdit *NewLogicalNumberEdit(const char *objectName, QWidget *parent)
{
    auto *edit = new QLineEdit(QStringLiteral("1"), parent);
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setFixedWidth(56);
    return edit;
}

QWidget *AddSheet(QTabWidget *tabs, const char *objectName, const QString &caption)
{
    // The sheet is made without a parent; addTab gives it the tab widget as owner.
    auto *sheet = new QWidget;
    sheet->setObjectName(QString::fromLatin1(objectName));
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(6, 6, 6, 6);
    tabs->addTab(sheet, caption);
    return sheet;
}
