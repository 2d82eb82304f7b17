#pragma once
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

// A captioned column of radio buttons with an item index. Its clicked signal comes whenever the
// selection changes, by the user or by setItemIndex, as the pages of this program expect of a
// radio group.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString &title, const QStringList &items, int initialIndex, QWidget *parent = nullptr);

    int itemIndex() const;
    int count() const;
    // Selects the item; an index that names no item changes nothing.
    void setItemIndex(int index);
    QRadioButton *button(int index) const;

signals:
    void clicked();

private:
    QButtonGroup *buttons_;
};
