#pragma once
// The list of skins behind the skin button: shown with the skin in use, hidden again when a skin is
// picked or the button is pressed once more.
#include <QComboBox>

class SkinChooser : public QComboBox {
    Q_OBJECT
public:
    explicit SkinChooser(QWidget *parent);
    // Shows the list with the skin in use selected, or hides a shown list.
    void toggle();

signals:
    void skinPicked(const QString &name);
};
