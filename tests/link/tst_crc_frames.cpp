// Frames, CRC-16 and register encodings. Expected bytes were worked out apart from the code under
// test (a bit-by-bit CRC in Python) and are pasted here as wire bytes.
#include "answer_check.h"
#include "crc16.h"
#include "encoding.h"
#include "frame_util.h"
#include "frames.h"
#include "modbus_errors.h"

#include <QtTest>

#include <cmath>
#include <random>
#include <vector>

using namespace tavro;

namespace {

// The CRC computed one bit at a time, as the Modbus serial-line documents describe it; the code
// under test uses the byte tables, so the two only agree if both are right.
std::uint16_t bitwiseCrc(const std::uint8_t *p, std::size_t n)
{
    // Starts from 0xFFFF, XORs each byte into the low byte, then shifts right eight times, XORing
    // in 0xA001 whenever the bit shifted out was 1; empty input returns 0xFFFF, as the "empty" row
    // expects.
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? std::uint16_t((crc >> 1) ^ 0xA001) : std::uint16_t(crc >> 1);
    }
    return crc;
}

// A byte view of the array's data, valid only while that array lives unchanged.
const std::uint8_t *u8(const QByteArray &a)
{
    return reinterpret_cast<const std::uint8_t *>(a.constData());
}

QByteArray hexBytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

enum class Form { Read03, Write06, Write16, Write16Float, Read20 };

QByteArray build(Form form, const TInquiry &inq, std::uint16_t slave)
{
    // The buffer is filled with 0xEE and runs 16 bytes past kFrameBufferSize, so a builder that
    // writes beyond its buffer changes a guard byte.
    std::vector<std::uint8_t> tx(kFrameBufferSize + 16, 0xEE); // guard bytes after the buffer
    std::size_t n = 0;
    switch (form) {
    case Form::Read03:
        n = BuildRead03(tx.data(), inq, slave);
        break;
    case Form::Write06:
        n = BuildWrite06(tx.data(), inq, slave);
        break;
    case Form::Write16:
        n = BuildWrite16(tx.data(), inq, slave);
        break;
    case Form::Write16Float:
        n = BuildWrite16Float(tx.data(), inq, slave);
        break;
    case Form::Read20:
        n = BuildRead20(tx.data(), inq, slave);
        break;
    }
    // A guard byte no longer 0xEE stops the whole test run with qFatal; only the n bytes the
    // builder reported are returned.
    for (std::size_t i = kFrameBufferSize; i < tx.size(); ++i)
        if (tx[i] != 0xEE)
            qFatal("frame builder wrote past the frame buffer");
    return QByteArray(reinterpret_cast<const char *>(tx.data()), qsizetype(n));
}

// List values for the f16 rows; the frame must carry them high byte first, as 01 02 A0 B0 FF FF.
const std::vector<std::uint16_t> kThreeValues{0x0102, 0xA0B0, 0xFFFF};

} // namespace

// Registered so Form can be a column type in the data tables.
Q_DECLARE_METATYPE(Form)

class TestCrcFrames : public QObject {
    Q_OBJECT
private slots:
    // How long an answer is, by its own header: the reads by their byte count, the writes' echo,
    // an exception; another device's frame by what its request expects.
    void answerFrameLength_data()
    {
        // An expected length of 0 means the header seen so far cannot yet tell the length.
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("form");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("length");
        const int read = int(RequestForm::Read03);
        QTest::newRow("nothing yet") << QByteArray() << read << 129 << 0;
        QTest::newRow("slave only") << hexBytes("01") << read << 129 << 0;
        QTest::newRow("read, byte count unseen") << hexBytes("0103") << read << 129 << 0;
        // Read lengths trace as 3 header bytes + byte count + 2 CRC bytes: 0x7C = 124 gives 129, 4
        // gives 9, and 0xFF gives 260 even though the request expects 129.
        QTest::newRow("read of 62 registers") << hexBytes("01037C") << read << 129 << 129;
        QTest::newRow("read shorter than asked") << hexBytes("010304") << read << 129 << 9;
        // An exception answer, function with its high bit set, is slave, function, code and CRC: 5
        // bytes, for a read and a write alike.
        QTest::newRow("exception") << hexBytes("0183") << read << 129 << 5;
        QTest::newRow("exception of a write") << hexBytes("0190") << int(RequestForm::Write16) << 8 << 5;
        // Write answers echo a fixed 8 bytes.
        QTest::newRow("write echo") << hexBytes("0106") << int(RequestForm::Write06) << 8 << 8;
        QTest::newRow("list echo") << hexBytes("0110") << int(RequestForm::Write16) << 8 << 8;
        // File read, traced: byte count 0x14 = 20 gives 3 + 20 + 2 = 25.
        QTest::newRow("file read") << hexBytes("011414") << int(RequestForm::Read20) << 25 << 25;
        // An unknown function and another device's frame fall back to the length the request
        // expects.
        QTest::newRow("an unknown function") << hexBytes("0141") << read << 129 << 129;
        QTest::newRow("indicator frame") << hexBytes("0300") << int(RequestForm::DeviceFrame) << 65 << 65;
        QTest::newRow("largest byte count") << hexBytes("0103FF") << read << 129 << 260;
    }
    void answerFrameLength()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, form);
        QFETCH(int, expected);
        QFETCH(int, length);
        // Only Form and AnswLen of the request take part.
        TInquiry request;
        request.Form = RequestForm(form);
        request.AnswLen = std::uint16_t(expected);
        QCOMPARE(int(AnswerFrameLength(request, u8(head), std::size_t(head.size()))), length);
    }

    // The makers derive the answer length in one place.
    void makersDeriveTheAnswerLength()
    {
        // Reads: 3 + 2 × registers + 2, so 62 registers give 129 and 17 give 39.
        QCOMPARE(int(ReadRequest(1, 0, 62, RequestTag::Measure).AnswLen), 129);
        QCOMPARE(int(ReadRequest(1, 512, 17, RequestTag::MainParams).AnswLen), 39);
        // File reads: one record gives 25 and each further record adds 18, so ten give 25 + 9 × 18
        // = 187.
        QCOMPARE(int(FileRead(1, 0, 0, 10, RequestTag::Profile3min).AnswLen), 187);
        QCOMPARE(int(FileRead(1, 10, 0, 1, RequestTag::Profile30min).AnswLen), 25);
        // Writes of each form expect the 8-byte echo.
        QCOMPARE(int(WordWrite(1, 516, 2, RequestTag::WordWrite).AnswLen), 8);
        QCOMPARE(int(ListWrite(1, 2304, {1, 2, 3, 4, 5, 6}, RequestTag::ListWrite).AnswLen), 8);
        QCOMPARE(int(FloatWrite(1, 2048, 1.f, RequestTag::SaveRatio1, 8).AnswLen), 8);
        // A device frame is not Counted; a register read is.
        QVERIFY(!DeviceFrame(hexBytes("0300F08184"), 65, RequestTag::IndicatorRead).Counted);
        QVERIFY(ReadRequest(1, 0, 62, RequestTag::Measure).Counted);
    }

    void crcOfKnownInputs_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("wire"); // the two CRC bytes in the order they are sent
        QTest::newRow("empty") << QByteArray() << hexBytes("FFFF");
        // The wire bytes are low byte first: for 123456789 CalcCRC16 returns 0x4B37, sent as 37
        // 4B.
        QTest::newRow("123456789") << QByteArray("123456789") << hexBytes("374B");
        QTest::newRow("read 62 registers") << hexBytes("01030000003E") << hexBytes("C41A");
        QTest::newRow("exception 2") << hexBytes("018302") << hexBytes("C0F1");
        QTest::newRow("142 zero bytes") << QByteArray(142, '\0') << hexBytes("A544");
    }
    void crcOfKnownInputs()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, wire);
        // The CRC's low byte must match the first wire byte and its high byte the second, and
        // test::withCrc must append those same two bytes.
        const std::uint16_t crc = CalcCRC16(u8(input), std::size_t(input.size()));
        QCOMPARE(std::uint8_t(crc & 0xFF), std::uint8_t(wire[0]));
        QCOMPARE(std::uint8_t(crc >> 8), std::uint8_t(wire[1]));
        QCOMPARE(test::withCrc(input).right(2), wire);
    }

    // Every length up to a full buffer and every byte value, against the bitwise form.
    void crcAgreesWithBitwiseForm()
    {
        // A fixed seed keeps the data, and so any failure, the same from run to run.
        std::mt19937 rng(12345);
        std::vector<std::uint8_t> buf(4096);
        for (auto &b : buf)
            b = std::uint8_t(rng());
        // Lengths go one by one from 0 to 300, then in steps of 97, the last being 4083.
        for (std::size_t len = 0; len <= buf.size(); len += (len < 300 ? 1 : 97))
            QCOMPARE(CalcCRC16(buf.data(), len), bitwiseCrc(buf.data(), len));
        // Each of the 256 single-byte inputs is checked on its own.
        for (int v = 0; v < 256; ++v) {
            const std::uint8_t one = std::uint8_t(v);
            QCOMPARE(CalcCRC16(&one, 1), bitwiseCrc(&one, 1));
        }
    }

    void appendCrcPutsLowByteFirst()
    {
        // The last two bytes are room for the CRC; AppendCRC16 writes it after the 6 given bytes
        // and returns the new length 8.
        std::uint8_t frame[8] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x3E, 0, 0};
        QCOMPARE(AppendCRC16(frame, 6), std::size_t(8));
        // Low byte C4 first, the same bytes as the read request row above.
        QCOMPARE(frame[6], std::uint8_t(0xC4));
        QCOMPARE(frame[7], std::uint8_t(0x1A));
    }

    void anySingleBitFlipBreaksTheCheck_data()
    {
        // Each frame already ends in its own correct CRC.
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("read request") << hexBytes("01030000003EC41A");
        QTest::newRow("exception") << hexBytes("018302C0F1");
        QTest::newRow("write echo") << hexBytes("01060204001109BF");
        QTest::newRow("float write") << hexBytes("05100800000810434800002464");
        QByteArray long_;
        for (int i = 0; i < 129 - 2; ++i)
            long_.append(char(i * 37 + 11));
        // 127 bytes of a fixed pattern plus the CRC make a frame as long as a 62-register read
        // answer.
        QTest::newRow("129-byte answer") << test::withCrc(long_);
    }
    void anySingleBitFlipBreaksTheCheck()
    {
        QFETCH(QByteArray, frame);
        // A frame followed by its own CRC, low byte first, checks to zero in both forms.
        QCOMPARE(CalcCRC16(u8(frame), std::size_t(frame.size())), std::uint16_t(0));
        QCOMPARE(bitwiseCrc(u8(frame), std::size_t(frame.size())), std::uint16_t(0));
        // Each bit of the frame, CRC bytes included, is flipped on its own in a fresh copy; a
        // result of zero fails the test.
        for (int bit = 0; bit < frame.size() * 8; ++bit) {
            QByteArray bad = frame;
            bad[bit / 8] = char(bad[bit / 8] ^ (1 << (bit % 8)));
            if (CalcCRC16(u8(bad), std::size_t(bad.size())) == 0)
                QFAIL(qPrintable(QStringLiteral("flipping bit %1 still checks to zero").arg(bit)));
        }
    }

    void requestFrames_data()
    {
        // Columns a form does not use are zero in its rows.
        QTest::addColumn<Form>("form");
        QTest::addColumn<int>("slave");
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("value");
        QTest::addColumn<float>("fvalue");
        QTest::addColumn<int>("fileNum");
        QTest::addColumn<int>("recNum");
        QTest::addColumn<int>("recCount");
        QTest::addColumn<bool>("withValues");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("f3 measured values")
            << Form::Read03 << 1 << 0 << 62 << 0 << 0.f << 0 << 0 << 0 << false << hexBytes("01030000003EC41A");
        QTest::newRow("f3 slave 247") << Form::Read03 << 247 << 528 << 1 << 0 << 0.f << 0 << 0 << 0 << false
                                      << hexBytes("F7030210000190E1");
        // Only the low byte of the slave is sent, so 0x1F7 gives the same frame as 247.
        QTest::newRow("f3 slave 0x1F7 keeps low byte")
            << Form::Read03 << 0x1F7 << 528 << 1 << 0 << 0.f << 0 << 0 << 0 << false << hexBytes("F7030210000190E1");
        QTest::newRow("f6") << Form::Write06 << 1 << 0x204 << 0 << 0x11 << 0.f << 0 << 0 << 0 << false
                            << hexBytes("01060204001109BF");
        QTest::newRow("f6 high value") << Form::Write06 << 0x20 << 0x2FE << 0 << 0xABCD << 0.f << 0 << 0 << 0 << false
                                       << hexBytes("200602FEABCD5196");
        // With Count 0 the frame has a byte count of 00 and no values, though the record holds
        // three: the values sent follow Count.
        QTest::newRow("f16 list, Count 0")
            << Form::Write16 << 1 << 0xB00 << 0 << 0 << 0.f << 0 << 0 << 0 << true << hexBytes("01100B00000000AC91");
        QTest::newRow("f16 list, Count 3") << Form::Write16 << 1 << 0x400 << 3 << 0 << 0.f << 0 << 0 << 0 << true
                                           << hexBytes("011004000003060102A0B0FFFFA9F6");
        // Float writes carry the register count from Count and a byte count of twice Count, then
        // the one float high byte first, 1.5 as 3F C0 00 00.
        QTest::newRow("f16 float, Count 2") << Form::Write16Float << 1 << 0x700 << 2 << 0 << 1.5f << 0 << 0 << 0
                                            << false << hexBytes("011007000002043FC00000D9B7");
        QTest::newRow("f16 float, Count 8") << Form::Write16Float << 5 << 0x800 << 8 << 0 << 200.0f << 0 << 0 << 0
                                            << false << hexBytes("05100800000810434800002464");
        QTest::newRow("f16 float, negative") << Form::Write16Float << 1 << 0x804 << 2 << 0 << -0.1f << 0 << 0 << 0
                                             << false << hexBytes("01100804000204BDCCCCCDE55A");
        QTest::newRow("f20 one record") << Form::Read20 << 1 << 0 << 0 << 0 << 0.f << 10 << 5 << 1 << false
                                        << hexBytes("01140C000A000500084259");
        QTest::newRow("f20 ten records") << Form::Read20 << 1 << 0 << 0 << 0 << 0.f << 0 << 0x123 << 10 << false
                                         << hexBytes("01140C0000012300503B95");
    }
    void requestFrames()
    {
        QFETCH(Form, form);
        QFETCH(int, slave);
        QFETCH(int, reg);
        QFETCH(int, count);
        QFETCH(int, value);
        QFETCH(float, fvalue);
        QFETCH(int, fileNum);
        QFETCH(int, recNum);
        QFETCH(int, recCount);
        QFETCH(bool, withValues);
        QFETCH(QByteArray, expected);

        TInquiry inq;
        inq.Addr = 0x55; // the builders take the slave they are given, never the record's own
        inq.Reg = std::uint16_t(reg);
        inq.Count = std::uint16_t(count);
        inq.Value = std::uint16_t(value);
        inq.FValue = fvalue;
        inq.FileNum = std::uint16_t(fileNum);
        inq.RecNum = std::uint16_t(recNum);
        inq.RecCount = std::uint16_t(recCount);
        // Values is set only for the list rows; other rows leave it empty.
        if (withValues)
            inq.Values = kThreeValues;
        // build also stops the run if the builder wrote past the frame buffer.
        const QByteArray frame = build(form, inq, std::uint16_t(slave));
        // Comparing spaced hex text makes a mismatch print as readable bytes.
        QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    }

    // The list form's byte count is the low byte of 2 x Count; the frame still carries every word.
    void write16ListLengthFollowsCount_data()
    {
        // Byte count traces: 1 gives 2, 127 gives 254, 128 gives 256 whose low byte is 0, and 200
        // gives 400 = 0x190, low byte 0x90.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("byteCount");
        QTest::newRow("1") << 1 << 2;
        QTest::newRow("127") << 127 << 254;
        QTest::newRow("128") << 128 << 0;
        QTest::newRow("200") << 200 << 0x90;
    }
    void write16ListLengthFollowsCount()
    {
        QFETCH(int, count);
        QFETCH(int, byteCount);
        std::vector<std::uint16_t> values(static_cast<std::size_t>(count));
        // Word i is 0x1000 + i, so the last word shows whether the words ran to the end; for 200
        // words it is 0x10C7.
        for (int i = 0; i < count; ++i)
            values[std::size_t(i)] = std::uint16_t(0x1000 + i);
        TInquiry inq;
        inq.Reg = 0xB00;
        inq.Count = std::uint16_t(count);
        inq.Values = values;
        const QByteArray f = build(Form::Write16, inq, 1);
        // Slave, function, two register bytes, two count bytes, the byte count and two CRC bytes
        // make 9, plus two bytes per word.
        QCOMPARE(f.size(), 9 + 2 * count);
        QCOMPARE(std::uint8_t(f[6]), std::uint8_t(byteCount));
        // The last word sits just before the CRC, high byte first.
        QCOMPARE(std::uint8_t(f[7 + 2 * (count - 1)]), std::uint8_t(0x10 + ((count - 1) >> 8)));
        QCOMPARE(std::uint8_t(f[8 + 2 * (count - 1)]), std::uint8_t((count - 1) & 0xFF));
        // The whole frame, CRC included, must check to zero in the bitwise form.
        QCOMPARE(bitwiseCrc(u8(f), std::size_t(f.size())), std::uint16_t(0));
    }

    // A Count too large for the frame buffer gives a shorter frame, never a write past the buffer.
    void write16ListNeverOverrunsTheBuffer()
    {
        TInquiry inq;
        // Count 0xFFFF with no Values at all: the frame must stay within the buffer and still
        // carry a valid CRC.
        inq.Count = 0xFFFF;
        const QByteArray f = build(Form::Write16, inq, 1);
        QVERIFY(f.size() <= int(kFrameBufferSize));
        QCOMPARE(bitwiseCrc(u8(f), std::size_t(f.size())), std::uint16_t(0));
    }

    void regToFloat_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("index");
        QTest::addColumn<float>("expected");
        QTest::addColumn<bool>("noData");
        // Four bytes per value, high byte first: 43 48 00 00 is 200.0; all four bytes FF mean no
        // data, read as 0.
        QTest::newRow("200.0") << hexBytes("43480000") << 0 << 200.0f << false;
        QTest::newRow("no data") << hexBytes("FFFFFFFF") << 0 << 0.0f << true;
        // Index counts values, so index 1 reads bytes 4 to 7.
        QTest::newRow("second value") << hexBytes("FFFFFFFF3FC00000") << 1 << 1.5f << false;
        QTest::newRow("negative") << hexBytes("BDCCCCCD") << 0 << -0.1f << false;
        QTest::newRow("zero") << hexBytes("00000000") << 0 << 0.0f << false;
        // An index past the data is reported as no data.
        QTest::newRow("past the end is no data") << hexBytes("43480000") << 1 << 0.0f << true;
    }
    void regToFloat()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, index);
        QFETCH(float, expected);
        QFETCH(bool, noData);
        bool flag = !noData; // the call must set or clear it, whatever it was
        const float v = RegToFloat(RegisterData(u8(data), std::size_t(data.size())), std::size_t(index), flag);
        QCOMPARE(flag, noData);
        QCOMPARE(v, expected);
    }

    // Only all four bytes 0xFF mean no data; a no-data low or high register alone is a number.
    void regToFloatPartialAllOnesIsANumber_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("low register FFFF") << hexBytes("0000FFFF");
        QTest::newRow("high register FFFF") << hexBytes("FFFF0000");
        QTest::newRow("FFFFFFFE") << hexBytes("FFFFFFFE");
    }
    void regToFloatPartialAllOnesIsANumber()
    {
        QFETCH(QByteArray, data);
        bool flag = true;
        const float v = RegToFloat(RegisterData(u8(data), std::size_t(data.size())), 0, flag);
        QVERIFY(!flag);
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        // The value must carry exactly the four bytes given, assembled high byte first.
        QCOMPARE(bits, std::uint32_t(std::uint8_t(data[0])) << 24 | std::uint32_t(std::uint8_t(data[1])) << 16 |
                           std::uint32_t(std::uint8_t(data[2])) << 8 | std::uint8_t(data[3]));
    }

    void floatToBytes()
    {
        std::uint8_t out[4];
        // FloatToBytes writes the same high-byte-first order that RegToFloat reads.
        FloatToBytes(200.0f, out);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(out), 4), hexBytes("43480000"));
        FloatToBytes(-0.1f, out);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(out), 4), hexBytes("BDCCCCCD"));
    }

    void regToWord_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("expected");
        // Index counts 16-bit registers, each read high byte first.
        QTest::newRow("first") << hexBytes("12345678") << 0 << 0x1234;
        QTest::newRow("second") << hexBytes("12345678") << 1 << 0x5678;
        QTest::newRow("high bit") << hexBytes("FFFE") << 0 << 0xFFFE;
        // A register whose low byte lies past the data gets FF in its place, so 56 becomes 0x56FF;
        // a register wholly past the data, or any in empty data, is 0xFFFF.
        QTest::newRow("odd size, half past the end") << hexBytes("123456") << 1 << 0x56FF;
        QTest::newRow("past the end") << hexBytes("1234") << 5 << 0xFFFF;
        QTest::newRow("empty") << QByteArray() << 0 << 0xFFFF;
    }
    void regToWord()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, index);
        QFETCH(int, expected);
        QCOMPARE(int(RegToWord(RegisterData(u8(data), std::size_t(data.size())), std::size_t(index))), expected);
    }

    void swapBytes_data()
    {
        QTest::addColumn<int>("in");
        QTest::addColumn<int>("out");
        QTest::newRow("1234") << 0x1234 << 0x3412;
        QTest::newRow("00FF") << 0x00FF << 0xFF00;
        QTest::newRow("0000") << 0 << 0;
        // A word with equal bytes comes back unchanged.
        QTest::newRow("ABAB") << 0xABAB << 0xABAB;
    }
    void swapBytes()
    {
        QFETCH(int, in);
        QFETCH(int, out);
        QCOMPARE(int(SwapBytes(std::uint16_t(in))), out);
    }

    void exceptionTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // Texts for codes 0 to 11; code 9 has none.
        const QStringList withText = {
            QStringLiteral("MB_EX_NONE"),
            QStringLiteral("Код запроса не поддерживается"),
            QStringLiteral("Адрес данных указанный в запросе недоступен"),
            QStringLiteral("Данные в запросе являются недопустимой величиной"),
            QStringLiteral("Невосстанавливаемая ошибка"),
            QStringLiteral("Обработка запроса требует много времени"),
            QStringLiteral("Подчиненный занят обработкой команды"),
            QStringLiteral("На изменяемый параметр установлена аппаратная защита"),
            QStringLiteral("Ошибка паритета"),
            QString(),
            QStringLiteral("MB_EX_GATEWAY_PATH_FAILED"),
            QStringLiteral("MB_EX_GATEWAY_TGT_FAILED"),
        };
        // Texts for codes 64 to 71.
        const QStringList own = {
            QStringLiteral("Начало информации не кратно размерности"),
            QStringLiteral("Размер запрашиваемой информации превышает допустимую величину"),
            QStringLiteral("По запрашиваемому адресу информация отсутствует или закрыта"),
            QStringLiteral("Не указан точный размер информации"),
            QStringLiteral("недопустимый сетевой адрес"),
            QStringLiteral("Попытка установить недопустимое значение"),
            QStringLiteral("На изменяемый параметр установлена аппаратная защита"),
            QStringLiteral("Передан неверный пароль"),
        };
        // All 256 codes get a row; codes in neither list expect an empty text.
        for (int code = 0; code < 256; ++code) {
            QString text;
            if (code < withText.size())
                text = withText[code];
            else if (code >= 64 && code < 64 + own.size())
                text = own[code - 64];
            QTest::addRow("%d", code) << code << text;
        }
    }
    void exceptionTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(ModbusErrorText(code), text);
        QCOMPARE(ModbusErrorText(code).isEmpty(), text.isEmpty());
    }
};

// No widgets are made, so a core application runs the tests.
QTEST_GUILESS_MAIN(TestCrcFrames)
#include "tst_crc_frames.moc"
