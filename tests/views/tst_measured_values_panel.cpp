/*
 * Checks the panel that shows the block of measured quantities against the kExpected table. For
 * each quantity index it checks the read-only field, the caption label that names it as buddy, the
 * field's display style and the titled group box that holds it. Other cases feed ShowMeasured with
 * register data, either built by dataOf or filled with 0xFF bytes, and compare the text each field
 * then shows. They cover short data, clearing and the panel's size. The expected numbers assume
 * the English locale that initTestCase sets for the whole case and cleanupTestCase undoes.
 */
#include "encoding.h"
#include "measured_values_panel.h"
#include "skins.h"
#include "view_tests.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTest>

#include <vector>

using tavro::ValueStyle;

// Registers ValueStyle with the meta-type system so fields_data can hold it in a column and fields
// can read it back with QFETCH.
Q_DECLARE_METATYPE(tavro::ValueStyle)

namespace {

// Text a field shows when its value carries no information, as the all-0xFF and short-data cases
// expect.
const QString kNoInfo = QStringLiteral("нет информ.");
// One row of kExpected per quantity index; the array's declared size ties the table to the panel's
// count, here 31 entries.
constexpr int kCount = MeasuredValuesPanel::kQuantityCount;
constexpr int kDataBytes = 4 * kCount; // 124 bytes after the byte count

// What one quantity index must look like: the field's object name, the caption of its buddy label,
// how many decimals it shows and the title of its group box.
struct Expected {
    const char *name;
    const char *caption;
    ValueStyle style;
    const char *group;
};
// Short forms keep each table row on one line: V3 shows three decimals, V4 four.
constexpr auto V3 = ValueStyle::ThreeDecimals;
constexpr auto V4 = ValueStyle::FourDecimals;

// Quantity index order of the measured-values block; "B" in the units is Latin.
const Expected kExpected[kCount] = {
    {"EditUa", "Ua, B = ", V3, "Напряжение"},
    {"EditUb", "Ub, B = ", V3, "Напряжение"},
    {"EditUc", "Uc, B = ", V3, "Напряжение"},
    {"EditIa", "Ia, A = ", V4, "Ток"},
    {"EditIb", "Ib, A = ", V4, "Ток"},
    {"EditIc", "Ic, A = ", V4, "Ток"},
    {"EditUab", "Uab, B = ", V3, "Напряжение линейное"},
    {"EditUbc", "Ubc, B = ", V3, "Напряжение линейное"},
    {"EditUca", "Uca, B = ", V3, "Напряжение линейное"},
    {"EditPa", "Pa, Bт = ", V3, "Мощность активная"},
    {"EditPb", "Pb, Bт = ", V3, "Мощность активная"},
    {"EditPc", "Pc, Bт = ", V3, "Мощность активная"},
    {"EditQa", "Qa, вар = ", V3, "Мощность реактивная"},
    {"EditQb", "Qb, вар = ", V3, "Мощность реактивная"},
    {"EditQc", "Qc, вар = ", V3, "Мощность реактивная"},
    {"EditSa", "Sa, BА = ", V3, "Мощность полная"},
    {"EditSb", "Sb, BА = ", V3, "Мощность полная"},
    {"EditSc", "Sc, BА = ", V3, "Мощность полная"},
    {"EditCosFa", "Kpa =", V3, "Коэффициент мощности"},
    {"EditCosFb", "Kpb =", V3, "Коэффициент мощности"},
    {"EditCosFc", "Kpc =", V3, "Коэффициент мощности"},
    {"EditP", "P,  Bт =", V3, "Мощность активная"},
    {"EditQ", "Q, вар = ", V3, "Мощность реактивная"},
    {"EditS", "S,  BА =", V3, "Мощность полная"},
    {"EditCosF", "Kp   =", V3, "Коэффициент мощности"},
    {"EditFrec", "F, Гц =", V3, "Частота"},
    {"EditU", "Uфср, B = ", V3, "Напряжение"},
    {"EditI", "Iср, A = ", V4, "Ток"},
    {"EditUL", "Uлср, B = ", V3, "Напряжение линейное"},
    {"EditUo", "Uo, B = ", V3, "Значения нулевой"},
    {"EditIo", "Io, A = ", V4, "Значения нулевой"},
};

// Packs each float into four bytes with FloatToBytes, value k at offset 4k, in the layout
// ShowMeasured decodes; three values give 12 bytes.
std::vector<std::uint8_t> dataOf(const std::vector<float> &values)
{
    std::vector<std::uint8_t> bytes(values.size() * 4);
    for (std::size_t k = 0; k < values.size(); ++k)
        tavro::FloatToBytes(values[k], &bytes[4 * k]);
    return bytes;
}

// Finds the caption of a field as the first label whose buddy is that field, or null when no label
// names it.
QLabel *captionLabelOf(const QWidget &panel, const QLineEdit *field)
{
    for (QLabel *label : panel.findChildren<QLabel *>()) {
        if (label->buddy() == field)
            return label;
    }
    return nullptr;
}

} // namespace

void TestMeasuredValuesPanel::initTestCase()
{
    // Fixes the number format the expected texts rely on: a dot before the decimals and a comma
    // between thousands, as in 1,200.125.
    QLocale::setDefault(QLocale(QLocale::English));
}

void TestMeasuredValuesPanel::cleanupTestCase()
{
    // Puts back the system locale so later test cases format numbers as usual.
    QLocale::setDefault(QLocale::system());
}

void TestMeasuredValuesPanel::fields_data()
{
    // One row per quantity index, named by index and object name, for example "0 EditUa".
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<ValueStyle>("style");
    QTest::addColumn<QString>("group");
    for (int k = 0; k < kCount; ++k) {
        const Expected &e = kExpected[k];
        // Object names are plain ASCII and read as Latin-1; captions and group titles hold
        // Cyrillic and are read as UTF-8.
        QTest::addRow("%d %s", k, e.name) << k << QString::fromLatin1(e.name) << QString::fromUtf8(e.caption) << e.style
                                          << QString::fromUtf8(e.group);
    }
}

void TestMeasuredValuesPanel::fields()
{
    QFETCH(int, k);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(ValueStyle, style);
    QFETCH(QString, group);

    MeasuredValuesPanel panel;
    QLineEdit *field = panel.field(k);
    QVERIFY(field);
    QCOMPARE(field->objectName(), name);
    // The field must also be reachable by its object name, and that lookup must return this very
    // widget.
    QCOMPARE(panel.findChild<QLineEdit *>(name), field);
    QVERIFY(field->isReadOnly());
    // A new panel shows nothing until ShowMeasured is called.
    QVERIFY(field->text().isEmpty());
    // The static style and caption lookups must agree with what the built widgets show, so callers
    // can ask them without a panel.
    QCOMPARE(MeasuredValuesPanel::styleOf(k), style);

    QLabel *label = captionLabelOf(panel, field);
    QVERIFY2(label, "every field has its caption label");
    QCOMPARE(label->text(), caption);
    QCOMPARE(MeasuredValuesPanel::captionOf(k), caption);

    // The field must sit directly in its group box; any widget between them would make the parent
    // something else and the cast return null.
    auto *box = qobject_cast<QGroupBox *>(field->parentWidget());
    QVERIFY(box);
    QCOMPARE(box->title(), group);
}

void TestMeasuredValuesPanel::captionsStandLeftOfTheirFields()
{
    MeasuredValuesPanel panel;
    // Shows the panel at 600 x 500 so the layout places every widget before positions are read.
    panel.resize(600, 500);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    for (int k = 0; k < kCount; ++k) {
        const QLineEdit *field = panel.field(k);
        const QLabel *label = captionLabelOf(panel, field);
        // Compares the caption's right edge with the field's left edge, both taken at half height
        // in panel coordinates: the caption must end at or before the field starts, and their
        // centres may differ by at most 4 pixels.
        const QPoint labelPos = label->mapTo(&panel, QPoint(label->width(), label->height() / 2));
        const QPoint fieldPos = field->mapTo(&panel, QPoint(0, field->height() / 2));
        QVERIFY2(labelPos.x() <= fieldPos.x(), kExpected[k].name);
        QVERIFY2(qAbs(labelPos.y() - fieldPos.y()) <= 4, kExpected[k].name);
        // The field's bottom-right corner must lie inside the panel, so no field is cut off at
        // this size.
        QVERIFY2(panel.rect().contains(field->mapTo(&panel, field->rect().bottomRight())), kExpected[k].name);
    }
}

void TestMeasuredValuesPanel::objectNamesAreUnique()
{
    MeasuredValuesPanel panel;
    QSet<QString> names;
    for (QObject *child : panel.findChildren<QObject *>()) {
        // Empty names and the names Qt gives its own helper children, with the qt_ prefix, are not
        // the panel's and are skipped.
        if (child->objectName().isEmpty() || child->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QVERIFY2(!names.contains(child->objectName()), qPrintable(child->objectName()));
        names.insert(child->objectName());
    }
    QCOMPARE(panel.findChildren<QLineEdit *>().size(), kCount);
    // Nine boxes match the nine different group titles in kExpected, so fields with the same
    // title, such as EditPa and EditP, share one box.
    QCOMPARE(panel.findChildren<QGroupBox *>().size(), 9);
    auto *zero = panel.GroupBoxZeroSequence;
    QCOMPARE(zero->title(), QStringLiteral("Значения нулевой"));
    // The zero-sequence caption is split: the box title holds its first words and a label inside
    // the box holds the rest.
    QCOMPARE(panel.LabelZeroSequence->text(), QStringLiteral("последовательности"));
    QCOMPARE(panel.LabelZeroSequence->parentWidget(), zero);
}

void TestMeasuredValuesPanel::allOnesShowsNoInformationEverywhere()
{
    MeasuredValuesPanel panel;
    // All 124 bytes set to 0xFF: every register reads all ones, so every field should show
    // kNoInfo.
    const std::vector<std::uint8_t> bytes(kDataBytes, 0xFF);
    panel.ShowMeasured(tavro::RegisterData(bytes.data(), bytes.size()));
    for (int k = 0; k < kCount; ++k)
        QCOMPARE(panel.field(k)->text(), kNoInfo);
}

void TestMeasuredValuesPanel::onlyLowRegisterAllOnesIsANumber()
{
    MeasuredValuesPanel panel;
    std::vector<std::uint8_t> bytes(kDataBytes, 0xFF);
    // Value 0: high register 0x4366 (230.0 with an empty low half), low register 0xFFFF.
    bytes[0] = 0x43;
    bytes[1] = 0x66;
    // Only the first value's high register changes; values 1 to 30 keep all ones and stay without
    // information.
    panel.ShowMeasured(tavro::RegisterData(bytes.data(), bytes.size()));
    QCOMPARE(panel.EditUa->text(), QStringLiteral("231.000")); // 230.99998
    QCOMPARE(panel.EditUb->text(), kNoInfo);
}

void TestMeasuredValuesPanel::eachValueGoesToItsOwnFieldInItsOwnStyle()
{
    // Value k is 100k + 0.125: every field gets a number no other field gets.
    std::vector<float> values;
    // Every value is exact in a float, because 0.125 is a power of two and even the largest,
    // 3000.125, needs few bits, so the printed text carries no rounding noise.
    for (int k = 0; k < kCount; ++k)
        values.push_back(100.0f * float(k) + 0.125f);
    values[22] = -150.25f; // a negative total reactive power
    const auto bytes = dataOf(values);

    MeasuredValuesPanel panel;
    panel.ShowMeasured(tavro::RegisterData(bytes.data(), bytes.size()));
    for (int k = 0; k < kCount; ++k) {
        // Builds the expected text by hand: for k = 12 the whole part 1200 becomes "1,200" and a
        // three-decimal field shows "1,200.125"; for k = 3, a four-decimal current, it is
        // "300.1250".
        const int whole = 100 * k;
        QString integer = whole >= 1000
                              ? QStringLiteral("%1,%2").arg(whole / 1000).arg(whole % 1000, 3, 10, QLatin1Char('0'))
                              : QString::number(whole);
        QString expected = integer + (kExpected[k].style == V4 ? QStringLiteral(".1250") : QStringLiteral(".125"));
        // Index 22 is EditQ, which holds the negative value instead and must keep its minus sign.
        if (k == 22)
            expected = QStringLiteral("-150.250");
        QCOMPARE(panel.field(k)->text(), expected);
    }
}

void TestMeasuredValuesPanel::shortDataDoesNotReadPastIt_data()
{
    // Byte counts short of the full 124: none, a single byte, two whole values and half of the
    // third, and all but the last byte.
    QTest::addColumn<int>("size");
    QTest::newRow("nothing") << 0;
    QTest::newRow("one byte") << 1;
    QTest::newRow("two values and a half") << 10;
    QTest::newRow("one byte short") << kDataBytes - 1;
}

void TestMeasuredValuesPanel::shortDataDoesNotReadPastIt()
{
    QFETCH(int, size);
    std::vector<float> values(kCount, 1.5f);
    auto bytes = dataOf(values);
    // Only `size` bytes belong to the answer; anything the view read beyond would be 1.5 again.
    MeasuredValuesPanel panel;
    // Passes only the first size bytes though the buffer is full, so any value read beyond them
    // would show as 1.5.
    panel.ShowMeasured(tavro::RegisterData(bytes.data(), std::size_t(size)));
    for (int k = 0; k < kCount; ++k) {
        // Values whose four bytes all lie within size must show 1.5, and values starting at or
        // after size must show kNoInfo. With size 10, fields 0 and 1 are whole, field 2 is cut and
        // left unchecked, and fields 3 on have no data.
        if (4 * k + 4 <= size)
            QCOMPARE(panel.field(k)->text(),
                     kExpected[k].style == V4 ? QStringLiteral("1.5000") : QStringLiteral("1.500"));
        else if (4 * k >= size)
            QCOMPARE(panel.field(k)->text(), kNoInfo);
        // A value cut in two keeps its high half and is a number or not by that half alone.
    }
}

void TestMeasuredValuesPanel::clearKeepsZeroSequence()
{
    std::vector<float> values(kCount, 7.0f);
    const auto bytes = dataOf(values);
    MeasuredValuesPanel panel;
    panel.ShowMeasured(tavro::RegisterData(bytes.data(), bytes.size()));
    // After data was shown, clearing empties every field except EditUo and EditIo, which keep
    // their previous 7.0 in their own styles.
    panel.ClearMeasured();
    for (int k = 0; k < kCount; ++k) {
        const QString name = panel.field(k)->objectName();
        if (name == QLatin1String("EditUo"))
            QCOMPARE(panel.field(k)->text(), QStringLiteral("7.000"));
        else if (name == QLatin1String("EditIo"))
            QCOMPARE(panel.field(k)->text(), QStringLiteral("7.0000"));
        else
            QVERIFY2(panel.field(k)->text().isEmpty(), qPrintable(name));
    }
}

void TestMeasuredValuesPanel::fitsBesideTheConnectionColumn()
{
    // The page leaves about 600 x 520 right of its 220 pixel connection column.
    MeasuredValuesPanel panel;
    // The size hint is read after a skin is applied, since a skin's style sheet can change widget
    // metrics.
    ApplySkin(QStringLiteral("Neutral (internal)"));
    QVERIFY(panel.minimumSizeHint().width() <= 600);
    QVERIFY(panel.minimumSizeHint().height() <= 520);
}

void TestMeasuredValuesPanel::fieldOutsideRangeIsNull()
{
    MeasuredValuesPanel panel;
    // Both indices just outside 0 to kCount - 1 must give null rather than a field.
    QVERIFY(!panel.field(-1));
    QVERIFY(!panel.field(kCount));
}
