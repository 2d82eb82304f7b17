/*
 * Tests the application skins and two custom widgets. Skin cases apply each named skin and measure
 * its palette with the WCAG contrast ratio, check that skins differ and that unknown names change
 * nothing, and render check boxes and radio buttons to compare indicator pixels. The lamp case
 * samples a grabbed StatusLamp to see that its colour appears only when lit. The last case places
 * ValueField, a label with PaintOwnBackdrop and a StatusLamp beside plain widgets on a skinned tab
 * sheet and demands identical pixels. Skins act on the whole application, so the cases that
 * measure one apply it first.
 */
#include "skins.h"
#include "status_lamp.h"
#include "value_field.h"
#include "view_tests.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRadioButton>
#include <QSet>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Relative luminance of a colour: each channel in 0 to 1 is made linear by the sRGB curve and
// weighted by how bright it looks, so white gives 1 and black gives 0.
double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The WCAG contrast ratio, 1 (none) to 21 (black on white).
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The 0.05 keeps black from dividing by zero: black on white gives (1 + 0.05) / (0 + 0.05) =
    // 21, and equal colours give 1.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The skins in the order SkinNames must return them; names match exactly, case and suffix
// included, as unknownNameChangesNothing checks.
const QStringList kNames = {
    QStringLiteral("Aluminium (internal)"),    QStringLiteral("Beijing (internal)"),
    QStringLiteral("BlueIce (internal)"),      QStringLiteral("Garnet (internal)"),
    QStringLiteral("Desert (internal)"),       QStringLiteral("FalloutStyle (internal)"),
    QStringLiteral("Golden (internal)"),       QStringLiteral("ios4 (internal)"),
    QStringLiteral("Ledenets (internal)"),     QStringLiteral("Neutral (internal)"),
    QStringLiteral("NextAlpha (internal)"),    QStringLiteral("SoapSky - Lime (internal)"),
    QStringLiteral("Terminal4bit (internal)"), QStringLiteral("WMP11 (internal)"),
    QStringLiteral("Wood (internal)"),
};

} // namespace

void TestSkins::namesInOrder()
{
    QCOMPARE(SkinNames(), kNames);
}

void TestSkins::eachSkinIsApplied_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : kNames)
        QTest::newRow(qPrintable(name)) << name;
}

void TestSkins::eachSkinIsApplied()
{
    QFETCH(QString, name);
    // Applying must succeed, be reported by CurrentSkin and install a non-empty application style
    // sheet.
    QVERIFY(ApplySkin(name));
    QCOMPARE(CurrentSkin(), name);
    QVERIFY(!qApp->styleSheet().isEmpty());

    // Readable: text against its background in every place text is shown.
    const QPalette p = QApplication::palette();
    // Text needs a ratio of 4.5 against its background; selection and the link colour, which the
    // message ties to group captions, need 3.
    QVERIFY2(contrast(p.color(QPalette::WindowText), p.color(QPalette::Window)) >= 4.5, "labels");
    QVERIFY2(contrast(p.color(QPalette::Text), p.color(QPalette::Base)) >= 4.5, "fields");
    QVERIFY2(contrast(p.color(QPalette::ButtonText), p.color(QPalette::Button)) >= 4.5, "buttons");
    QVERIFY2(contrast(p.color(QPalette::HighlightedText), p.color(QPalette::Highlight)) >= 3.0, "selection");
    QVERIFY2(contrast(p.color(QPalette::Link), p.color(QPalette::Window)) >= 3.0, "group captions");
    // A disabled field must look different from an enabled one, yet stay legible.
    const QColor disabledText = p.color(QPalette::Disabled, QPalette::Text);
    QVERIFY(disabledText != p.color(QPalette::Active, QPalette::Text));
    // A ratio of 1.8 lets disabled text fade yet stay readable against the disabled base.
    QVERIFY(contrast(disabledText, p.color(QPalette::Disabled, QPalette::Base)) >= 1.8);
}

void TestSkins::skinsDiffer()
{
    QSet<QString> looks;
    QSet<QRgb> windows;
    for (const QString &name : kNames) {
        QVERIFY(ApplySkin(name));
        const QPalette p = QApplication::palette();
        // No two skins may share a window colour, nor the same combination of window, button and
        // base colours.
        windows.insert(p.color(QPalette::Window).rgb());
        looks.insert(p.color(QPalette::Window).name() + p.color(QPalette::Button).name() +
                     p.color(QPalette::Base).name());
    }
    QCOMPARE(windows.size(), kNames.size());
    QCOMPARE(looks.size(), kNames.size());
}

void TestSkins::unknownNameChangesNothing()
{
    QVERIFY(ApplySkin(QStringLiteral("Garnet (internal)")));
    const QPalette before = QApplication::palette();
    const QString sheet = qApp->styleSheet();
    for (const QString &bad :
         {QString(), QStringLiteral("Garnet"), QStringLiteral("garnet (internal)"), QStringLiteral("No such skin")}) {
        QVERIFY(!ApplySkin(bad));
        QCOMPARE(QApplication::palette().color(QPalette::Window), before.color(QPalette::Window));
        QCOMPARE(qApp->styleSheet(), sheet);
        QCOMPARE(CurrentSkin(), QStringLiteral("Garnet (internal)"));
    }
    // Leaves the Neutral skin in place for the cases that follow.
    QVERIFY(ApplySkin(QStringLiteral("Neutral (internal)")));
}

namespace {

// The box of a check box or a radio button as the widget shows it.
QImage indicatorOf(QAbstractButton *button, QStyle::SubElement element)
{
    // The option carries the button's state and geometry, so the style reports the indicator
    // rectangle where it paints it; the crop is then taken from a grab of the whole button.
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect box = button->style()->subElementRect(element, &option, button);
    return button->grab().toImage().copy(box);
}

// The strongest contrast of a pixel of image against colour, or against the same pixel of other.
double strongestContrast(const QImage &image, const QColor &colour, const QImage *other = nullptr)
{
    // Starts at 1, the lowest possible ratio, so an image with no pixels yields 1. When other is
    // given, the colour argument is unused and other must be at least as large as image.
    double strongest = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            strongest = qMax(strongest, contrast(image.pixelColor(x, y), other ? other->pixelColor(x, y) : colour));
    return strongest;
}

} // namespace

void TestSkins::checkAndRadioBoxesShowBothStates_data()
{
    // Same rows as eachSkinIsApplied: one per skin.
    eachSkinIsApplied_data();
}

// An empty box stands out from the window, and a tick or dot from the empty box, in every skin;
// a disabled one less, but still. (One skin a row: each change of skin restyles every widget.)
void TestSkins::checkAndRadioBoxesShowBothStates()
{
    QFETCH(QString, name);
    QVERIFY(ApplySkin(name));
    for (bool radio : {false, true}) {
        for (bool enabled : {true, false}) {
            const QString which =
                QStringLiteral("%1, %2").arg(radio ? QStringLiteral("radio button") : QStringLiteral("check box"),
                                             enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"));
            // Four buttons per skin: check box and radio button, each enabled and disabled, each
            // unparented and rendered by grab without being shown.
            std::unique_ptr<QAbstractButton> button;
            if (radio)
                button = std::make_unique<QRadioButton>(QStringLiteral("Средний предел"));
            else
                button = std::make_unique<QCheckBox>(QStringLiteral("Авто опрос"));
            button->setEnabled(enabled);
            button->ensurePolished();
            // Sized to its hint so the indicator rectangle lies within the grabbed image.
            button->resize(button->sizeHint());
            const QStyle::SubElement element = radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator;
            // Enabled indicators need a ratio of 3 and disabled ones 1.8, both for the frame
            // against the window and for the mark against the empty box.
            const double least = enabled ? 3.0 : 1.8;

            QVERIFY(!button->isChecked());
            const QImage empty = indicatorOf(button.get(), element);
            QVERIFY(!empty.isNull());
            // Some pixel of the empty box must stand out from the window colour by at least that
            // ratio.
            const double frame = strongestContrast(empty, QApplication::palette().color(QPalette::Window));
            QVERIFY2(frame >= least,
                     qPrintable(QStringLiteral("%1: empty box against the window: %2").arg(which).arg(frame)));

            button->setChecked(true);
            const QImage marked = indicatorOf(button.get(), element);
            QCOMPARE(marked.size(), empty.size());
            // Compares the two images pixel by pixel, so only pixels the tick or dot changed can
            // score above 1.
            const double mark = strongestContrast(marked, QColor(), &empty);
            QVERIFY2(mark >= least,
                     qPrintable(QStringLiteral("%1: mark against the empty box: %2").arg(which).arg(mark)));
        }
    }
}

void TestStatusLamp::drawsItsColourOnlyWhenLit()
{
    StatusLamp lamp;
    QVERIFY(!lamp.isLit());
    // A default lamp stays within 16 by 16 pixels.
    QVERIFY(lamp.width() <= 16 && lamp.height() <= 16);

    // Samples at three fifths of width and height, for example pixel (9, 9) of a 16 by 16 lamp,
    // just below and right of the middle.
    auto centre = [&lamp] {
        const QImage image = lamp.grab().toImage();
        return image.pixelColor(image.width() * 3 / 5, image.height() * 3 / 5);
    };
    const QColor unlit = centre();
    // A saturation under 0.15 counts as grey.
    QVERIFY2(unlit.hsvSaturationF() < 0.15, "an unlit lamp is grey");

    for (const QColor &colour : {QColor(Qt::green), QColor(Qt::blue), QColor(Qt::red)}) {
        lamp.setColor(colour);
        QCOMPARE(lamp.color(), colour);
        // Setting a colour leaves the lamp unlit and grey.
        QVERIFY2(centre().hsvSaturationF() < 0.15, "colour alone does not light it");
        lamp.setLit(true);
        QVERIFY(lamp.isLit());
        const QColor lit = centre();
        QVERIFY(lit.hsvSaturationF() > 0.5);
        // When lit, the sample must be clearly coloured and within 10 degrees of the set colour's
        // hue: green is 120, blue 240, red 0.
        QVERIFY(qAbs(lit.hsvHue() - colour.hsvHue()) <= 10);
        // Turned off again so the next colour starts from an unlit lamp.
        lamp.setLit(false);
    }
}

void TestSkins::valueFieldLooksLikeALineEdit_data()
{
    // Same rows as eachSkinIsApplied: one per skin.
    eachSkinIsApplied_data();
}

// A value field or box paints the backdrop under its frame itself; it must be the very backdrop a
// line edit or a label shows there (a group box on a sheet of a tab widget), or the measured values
// would change colour at their corners.
void TestSkins::valueFieldLooksLikeALineEdit()
{
    QFETCH(QString, name);
    // Nests the widgets as on a real page: tab widget, sheet, group box, then one row of pairs.
    QTabWidget window;
    auto *sheet = new QWidget;
    window.addTab(sheet, QStringLiteral("Настройка метрологии"));
    auto *box = new QGroupBox(QStringLiteral("Напряжение"));
    (new QHBoxLayout(sheet))->addWidget(box);
    auto *row = new QHBoxLayout(box);
    auto *plain = new QLineEdit(QStringLiteral("230,125"));
    auto *field = new ValueField;
    field->setText(plain->text());
    // Both edits get the same text, size, alignment and read-only state, so any pixel difference
    // comes only from how each paints.
    for (QLineEdit *edit : {plain, static_cast<QLineEdit *>(field)}) {
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        edit->setFixedSize(100, 22);
        edit->setFocusPolicy(Qt::NoFocus); // a focused field wears the accent frame
        row->addWidget(edit);
    }
    auto *plainLabel = new QLabel(QStringLiteral("57.7350"));
    auto *valueLabel = new QLabel(plainLabel->text());
    // Only valueLabel paints its own backdrop; plainLabel is the reference drawn by the style
    // alone.
    PaintOwnBackdrop(valueLabel);
    for (QLabel *label : {plainLabel, valueLabel}) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setFixedSize(90, 22);
        row->addWidget(label);
    }
    auto *plainLamp = new StatusLamp;
    // plainLamp lets its parent show through and serves as the reference; lamp keeps whatever
    // background setting StatusLamp gives itself.
    plainLamp->setAutoFillBackground(false);
    auto *lamp = new StatusLamp;
    for (StatusLamp *l : {plainLamp, lamp}) {
        l->setLit(true);
        row->addWidget(l);
    }
    window.resize(600, 120);
    // The skin comes after the widgets are polished, as a change of skin in the running program.
    window.ensurePolished();
    QVERIFY(ApplySkin(name));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY2(field->testAttribute(Qt::WA_OpaquePaintEvent), "a field that is not opaque repaints what lies behind it");

    const QImage shot = window.grab().toImage();
    // Crops each widget's area from one screenshot of the window, so both members of a pair are
    // drawn under the same skin and state.
    auto look = [&](const QWidget *w) { return shot.copy(QRect(w->mapTo(&window, QPoint()), w->size())); };
    // Pixel-exact equality: the field must look like a plain line edit, corners included.
    QCOMPARE(look(field), look(plain));
    QCOMPARE(look(valueLabel), look(plainLabel));
    QCOMPARE(look(lamp), look(plainLamp));
}
