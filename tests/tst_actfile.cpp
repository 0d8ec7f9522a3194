// The .cod layout byte for byte, round trips, capacities and damaged files.
#include "testenv.h"
#include "files.h"

#include "model/actfile.h"
#include "model/dates.h"
#include "model/text.h"

#include <QFile>
#include <QTemporaryDir>

using namespace kv;
using kvtest::Hex;
using kvtest::Fixture;

namespace {

QByteArray Double(double v)
{
    QByteArray out(8, '\0');
    qToLittleEndian(v, out.data());
    return out;
}

const QByteArray kEmptyText = Hex("010000");
// Ten empty header texts.
const QByteArray kEmptyHeader = kEmptyText.repeated(10);

DefectRecord Record(std::uint8_t kind, std::uint8_t responsible)
{
    DefectRecord r;
    r.Place = QStringLiteral("Стр. № 5");
    r.Kind = kind;
    r.Detail = QStringLiteral("деталь");
    r.DueDate = 40973;
    r.ResponsibleIndex = responsible;
    r.ResponsibleName = QStringLiteral("Бригадир");
    r.DoneDate = 0;
    r.Station = QStringLiteral("Лужки");
    r.Section = QStringLiteral("3");
    return r;
}

// What the reader makes of a record: the optional texts only where the file carries them.
DefectRecord AsRead(DefectRecord r)
{
    if (!KindHasDetail(r.Kind))
        r.Detail.clear();
    if (!ResponsibleHasName(r.ResponsibleIndex))
        r.ResponsibleName.clear();
    return Bounded(r);
}

ActHeader SampleHeader()
{
    ActHeader h;
    const char16_t *texts[] = {u"05.03.2012", u"3",   u"Лужки",        u"Петров П.П.", u"Иванов И.И.",
                               u"ПЧ",         u"Сидоров С.С.", u"ПЧЗ", u"Кузнецов К.К.", u"ПЧУ"};
    for (int i = 0; i < HeaderField::Count; ++i)
        h.Texts[static_cast<std::size_t>(i)] = QString::fromUtf16(texts[i]);
    return h;
}

DefectList SampleDefects()
{
    DefectList list;
    for (int kind : {0, 5, 81, 82, 93, 94, 121})
        for (int resp : {0, 1, 4, 5, 9})
            list.push_back(Record(std::uint8_t(kind), std::uint8_t(resp)));
    list[3].DoneDate = 40980;
    list[4].Place = QString(160, u'ж');
    list[5].Section = QStringLiteral("123");
    return list;
}

} // namespace

class TestActFile : public QObject {
    Q_OBJECT
private slots:
    void countedString_data();
    void countedString();
    void kindFiveItem();
    void optionalFields_data();
    void optionalFields();
    void fixtureReadsAndWritesBack();
    void roundTrip();
    void capacitiesOnReading();
    void emptyList_data();
    void emptyList();
    void trailingBytesAreTold();
    void countedStringAsDefined_data();
    void countedStringAsDefined();
    void exactRoundTrip_data();
    void exactRoundTrip();
    void itemsOneAtATime();
    void truncatedAtEveryOffset();
    void badLength_data();
    void badLength();
    void hugeLastIndex();
    void files();
    void appendToList();
};

// Texts are CountedStrings: u16 N = L + 1, u8 L, L bytes of Windows-1251.
void TestActFile::countedString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("12") << QStringLiteral("12") << Hex("03000231 32");
    QTest::newRow("empty") << QString() << Hex("010000");
    QTest::newRow("cyrillic") << QStringLiteral("ПЧ") << Hex("030002cfd7");
    QTest::newRow("300 chars stored as 250") << QString(300, u'x') << Hex("fb00fa") + QByteArray(250, 'x');
    QTest::newRow("no Windows-1251 code") << QStringLiteral("a€✓") << Hex("04000361883f");
}

void TestActFile::countedString()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    // The text goes into the section field; no defects (LastIndex -1).
    ActHeader h;
    h.Texts[HeaderField::Section] = text;
    QCOMPARE(EncodeAct(h, {}), kEmptyText + bytes + kEmptyText.repeated(8) + Hex("ffffffff"));
}

void TestActFile::kindFiveItem()
{
    DefectRecord r;
    r.Kind = 5;
    r.ResponsibleIndex = 1;
    r.DueDate = 40973;
    r.DoneDate = 40975;
    r.Station = QStringLiteral("Лужки");
    r.Section = QStringLiteral("3");
    const QByteArray expected = kEmptyHeader + Hex("00000000") + Hex("010000") + Hex("05") + Double(40973)
        + Hex("01") + Double(40975) + Hex("060005cbf3e6eae8") + Hex("02000133");
    QCOMPARE(EncodeAct({}, {r}), expected);
}

void TestActFile::optionalFields_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("responsible");
    QTest::addColumn<bool>("hasDetail");
    QTest::addColumn<bool>("hasName");
    QTest::newRow("kind 0") << 0 << 0 << true << false;
    QTest::newRow("kind 81") << 81 << 0 << false << false;
    QTest::newRow("kind 82") << 82 << 0 << true << false;
    QTest::newRow("kind 93") << 93 << 0 << true << false;
    QTest::newRow("kind 94") << 94 << 0 << false << false;
    QTest::newRow("responsible 4") << 7 << 4 << false << false;
    QTest::newRow("responsible 5") << 7 << 5 << false << true;
    QTest::newRow("responsible 255") << 7 << 255 << false << true;
    QTest::newRow("both") << 0 << 5 << true << true;
}

void TestActFile::optionalFields()
{
    QFETCH(int, kind);
    QFETCH(int, responsible);
    QFETCH(bool, hasDetail);
    QFETCH(bool, hasName);
    DefectRecord r = Record(std::uint8_t(kind), std::uint8_t(responsible));

    // Place, Kind, [Detail], DueDate, Responsible, [Name], DoneDate, Station, Section.
    QByteArray item = Hex("090008d1f2f02e20b92035") + QByteArray(1, char(kind));
    if (hasDetail)
        item += Hex("070006e4e5f2e0ebfc");
    item += Double(40973) + QByteArray(1, char(responsible));
    if (hasName)
        item += Hex("090008c1f0e8e3e0e4e8f0");
    item += Double(0) + Hex("060005cbf3e6eae8") + Hex("02000133");
    const QByteArray bytes = EncodeAct({}, {r});
    QCOMPARE(bytes, kEmptyHeader + Hex("00000000") + item);

    // A record read back carries the optional texts only where the file has them,
    // whatever the writer's record held.
    const ActReadResult back = DecodeAct(bytes);
    QVERIFY2(!back.Fault, qPrintable(back.message()));
    QCOMPARE(back.Defects.size(), std::size_t(1));
    QCOMPARE(back.Defects[0].Detail.isEmpty(), !hasDetail);
    QCOMPARE(back.Defects[0].ResponsibleName.isEmpty(), !hasName);
    QCOMPARE(back.Defects[0], AsRead(r));
}

// The fixture is spelled out by tests/data/make_fixtures.py, not by our encoder.
void TestActFile::fixtureReadsAndWritesBack()
{
    const QByteArray bytes = Fixture("act-kinds.cod");
    const ActReadResult r = DecodeAct(bytes);
    QVERIFY2(!r.Fault, qPrintable(r.message()));
    QVERIFY(r.HeaderRead);
    QCOMPARE(r.Header, SampleHeader());
    QCOMPARE(r.Defects.size(), std::size_t(7));

    const Day inspection = *ParseDate(QStringLiteral("05.03.2012"));
    const DefectRecord &first = r.Defects[0];
    QCOMPARE(first.Place, QString());
    QCOMPARE(first.Kind, 5);
    QCOMPARE(first.DueDate, inspection);
    QCOMPARE(first.ResponsibleIndex, 1);
    QCOMPARE(first.Station, QStringLiteral("Лужки"));
    QCOMPARE(first.Section, QStringLiteral("3"));
    QCOMPARE(r.Defects[1].Detail, QStringLiteral("Мусор на пути"));
    QCOMPARE(r.Defects[3].Detail, QStringLiteral("5 мм"));
    QCOMPARE(r.Defects[4].DoneDate, *ParseDate(QStringLiteral("06.03.2012")));
    QCOMPARE(r.Defects[5].ResponsibleName, QStringLiteral("Бригадир Орлов"));
    QCOMPARE(r.Defects[6].ResponsibleIndex, 200);
    QCOMPARE(r.Defects[6].ResponsibleName, QStringLiteral("Мастер"));

    // An act opened and saved again without changes keeps its bytes.
    QCOMPARE(EncodeAct(r.Header, r.Defects), bytes);
}

void TestActFile::roundTrip()
{
    const DefectList list = SampleDefects();
    const QByteArray bytes = EncodeAct(SampleHeader(), list);
    const ActReadResult r = DecodeAct(bytes);
    QVERIFY2(!r.Fault, qPrintable(r.message()));
    QCOMPARE(r.Header, SampleHeader());
    QCOMPARE(r.Defects.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        QCOMPARE(r.Defects[i], AsRead(list[i]));
    QCOMPARE(r.Defects[4].Place.size(), Cap::Place);
    QCOMPARE(r.Defects[5].Section, QStringLiteral("12"));
    QCOMPARE(EncodeAct(r.Header, r.Defects), bytes);
}

// Another writer may store longer texts; each is cut to its field on reading.
void TestActFile::capacitiesOnReading()
{
    auto text = [](qsizetype n, char c) {
        QByteArray out(3, '\0');
        qToLittleEndian<std::uint16_t>(std::uint16_t(n + 1), out.data());
        out[2] = char(n);
        return out + QByteArray(n, c);
    };
    const QByteArray bytes = text(255, 'h') + kEmptyText.repeated(9) + Hex("00000000") + text(200, 'p') + Hex("00")
        + text(255, 'd') + Double(1) + Hex("05") + text(200, 'n') + Double(0) + text(200, 's') + text(4, '9');
    const ActReadResult r = DecodeAct(bytes);
    QVERIFY2(!r.Fault, qPrintable(r.message()));
    QCOMPARE(r.Header.Texts[HeaderField::Date], QString(250, u'h'));
    QCOMPARE(r.Defects.size(), std::size_t(1));
    const DefectRecord &d = r.Defects[0];
    QCOMPARE(d.Place, QString(150, u'p'));
    QCOMPARE(d.Detail, QString(250, u'd'));
    QCOMPARE(d.ResponsibleName, QString(150, u'n'));
    QCOMPARE(d.Station, QString(150, u's'));
    QCOMPARE(d.Section, QStringLiteral("99"));
}

void TestActFile::emptyList_data()
{
    QTest::addColumn<QByteArray>("lastIndex");
    QTest::addColumn<bool>("exact"); // the writer gives the same bytes back
    QTest::newRow("-1") << Hex("ffffffff") << true;
    QTest::newRow("-2") << Hex("feffffff") << false;
    QTest::newRow("most negative") << Hex("00000080") << false;
}

void TestActFile::emptyList()
{
    QFETCH(QByteArray, lastIndex);
    QFETCH(bool, exact);
    ActReadResult r = DecodeAct(kEmptyHeader + lastIndex);
    QVERIFY2(!r.Fault, qPrintable(r.message()));
    QVERIFY(r.HeaderRead);
    QVERIFY(r.Defects.empty());
    QCOMPARE(r.Exact(), exact);

    // Items after a negative count are not read, and are told.
    r = DecodeAct(kEmptyHeader + lastIndex + EncodeAct({}, {Record(5, 1)}));
    QVERIFY(r.HeaderRead);
    QVERIFY(r.Defects.empty());
    QVERIFY(r.Fault);
    QCOMPARE(r.Fault->Why, Cause::ExtraData);
    QVERIFY(!r.Exact());
}

// A count that declares fewer items than follow: the declared ones are read,
// the rest is told (a save would drop it), never silently ignored.
void TestActFile::trailingBytesAreTold()
{
    const QByteArray bytes = EncodeAct(SampleHeader(), {Record(5, 1)});
    ActReadResult r = DecodeAct(bytes + "tail");
    QCOMPARE(r.Defects.size(), std::size_t(1));
    QCOMPARE(r.UnreadBytes, 4);
    QVERIFY(!r.Exact());
    QCOMPARE(r.message(), QStringLiteral("В акте больше данных, чем указано в нём: объявлено замечаний: 1, все "
                                         "прочитаны; после них лишних байт: 4."));

    // Five items behind a count of two.
    const DefectList five(5, Record(0, 5));
    QByteArray more = EncodeAct(SampleHeader(), five);
    more.replace(EncodeAct(SampleHeader(), {}).size() - 4, 4, Hex("01000000"));
    r = DecodeAct(more);
    QCOMPARE(r.Defects.size(), std::size_t(2));
    QVERIFY(r.Fault && r.Fault->Why == Cause::ExtraData);
    QCOMPARE(r.UnreadBytes, more.size() - EncodeAct(SampleHeader(), DefectList(2, Record(0, 5))).size());
}

// Cut a sound file at every byte: the reader keeps the header when it is
// whole and every item that ends before the cut, and says the file is damaged.
void TestActFile::truncatedAtEveryOffset()
{
    const ActHeader header = SampleHeader();
    const DefectList list = SampleDefects();
    const QByteArray bytes = EncodeAct(header, list);
    const qsizetype headerEnd = EncodeAct(header, {}).size() - 4;
    std::vector<qsizetype> itemEnds;
    for (std::size_t i = 1; i <= list.size(); ++i)
        itemEnds.push_back(EncodeAct(header, DefectList(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i))).size());
    const ActReadResult whole = DecodeAct(bytes);

    for (qsizetype n = 0; n < bytes.size(); ++n) {
        const QByteArray cut(bytes.constData(), n); // its own buffer, exactly n bytes
        const ActReadResult r = DecodeAct(cut);
        const std::size_t complete = std::size_t(std::count_if(itemEnds.begin(), itemEnds.end(),
                                                               [n](qsizetype end) { return end <= n; }));
        QVERIFY2(r.Fault, qPrintable(QString::number(n)));
        QCOMPARE(r.HeaderRead, n >= headerEnd);
        QCOMPARE(r.Defects.size(), complete);
        QVERIFY(std::equal(r.Defects.begin(), r.Defects.end(), whole.Defects.begin()));
    }
}

// N is the number of bytes that follow (the length byte and the
// characters): whatever it says, those N bytes are consumed and the reading
// goes on; the text is the first L of the N - 1 characters. Only N = 0, N
// above 256 and data that ends early are damage.
void TestActFile::countedStringAsDefined_data()
{
    QTest::addColumn<QByteArray>("text"); // the Place of the first of two items
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("exact");
    QTest::newRow("N = L + 1") << Hex("0300023132") << QStringLiteral("12") << true;
    QTest::newRow("N = L + 2: one byte more") << Hex("040002313233") << QStringLiteral("12") << false;
    QTest::newRow("N = L + 6: five bytes more") << Hex("08000231323334353637") << QStringLiteral("12") << false;
    QTest::newRow("N < L + 1: fewer characters") << Hex("0300053132") << QStringLiteral("12") << false;
    QTest::newRow("N = 1, L = 9") << Hex("010009") << QString() << false;
    QTest::newRow("N = 256, L = 255") << Hex("0001ff") + QByteArray(255, 'x') << QString(150, u'x') << false;
    QTest::newRow("N = 151, L = 150") << Hex("970096") + QByteArray(150, 'y') << QString(150, u'y') << true;
}

void TestActFile::countedStringAsDefined()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, place);
    QFETCH(bool, exact);
    const DefectRecord rec = Record(0, 5);
    QByteArray bytes = EncodeAct(SampleHeader(), {rec, rec});
    const qsizetype first = EncodeAct(SampleHeader(), {}).size();
    bytes.replace(first, 3 + 8, text); // "Стр. № 5"

    const ActReadResult r = DecodeAct(bytes);
    QVERIFY2(!r.Fault, qPrintable(r.message()));
    QCOMPARE(r.Defects.size(), std::size_t(2));
    QCOMPARE(r.Defects[0].Place, place);
    DefectRecord rest = r.Defects[0];
    rest.Place = rec.Place;
    QCOMPARE(rest, AsRead(rec));
    QCOMPARE(r.Defects[1], AsRead(rec));
    QCOMPARE(r.Exact(), exact);
    QCOMPARE(EncodeAct(r.Header, r.Defects) == bytes, exact);
}

// Whatever the bytes of a text, an act read whole and uncut is written back
// byte for byte: 0x98 (no character in Windows-1251) and every other byte.
void TestActFile::exactRoundTrip_data()
{
    QTest::addColumn<QByteArray>("raw"); // the Windows-1251 bytes of a Place
    QByteArray all;
    for (int b = 0; b < 150; ++b)
        all += char(b + 106); // 0x6A..0xFF, 0x98 among them
    QTest::newRow("0x98") << QByteArray("\xCF\x98\xC4");
    QTest::newRow("0x98 alone") << QByteArray("\x98");
    QTest::newRow("bytes 0x6A to 0xFF") << all;
    QTest::newRow("control bytes") << QByteArray("\x01\x09\x0A\x0D\x7F", 5);
    QTest::newRow("NUL") << QByteArray("a\0b", 3);
}

void TestActFile::exactRoundTrip()
{
    QFETCH(QByteArray, raw);
    const DefectRecord rec = Record(5, 1);
    QByteArray bytes = EncodeAct(SampleHeader(), {rec});
    const qsizetype first = EncodeAct(SampleHeader(), {}).size();
    QByteArray text(3, '\0');
    qToLittleEndian<std::uint16_t>(std::uint16_t(raw.size() + 1), text.data());
    text[2] = char(raw.size());
    bytes.replace(first, 3 + 8, text + raw);
    // The same bytes in the header's station too.
    const ActReadResult r = DecodeAct(bytes);
    QVERIFY2(!r.Fault, qPrintable(r.message()));
    QVERIFY(r.Exact());
    QCOMPARE(EncodeAct(r.Header, r.Defects), bytes);
    QCOMPARE(ToCp1251(r.Defects[0].Place), raw);
}

// The tool's way: one item at a time, the same items as the list, the
// header complete from the first.
void TestActFile::itemsOneAtATime()
{
    QByteArray bytes = EncodeAct(SampleHeader(), SampleDefects());
    bytes.chop(1);
    const ActReadResult whole = DecodeAct(bytes);
    DefectList got;
    const ActReadResult r = DecodeAct(bytes, [&](const ActHeader &h, const DefectRecord &d) {
        QCOMPARE(h, SampleHeader());
        got.push_back(d);
    });
    QCOMPARE(got, whole.Defects);
    QCOMPARE(r.Fault, whole.Fault);
    QVERIFY(r.Defects.empty());
}

void TestActFile::badLength_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("N = 0") << Hex("000000") << QStringLiteral("неверная длина текста");
    QTest::newRow("N = 257") << Hex("0101ff") + QByteArray(256, 'x') << QStringLiteral("неверная длина текста");
    QTest::newRow("N = 300") << Hex("2c01ff") + QByteArray(255, 'x') << QStringLiteral("неверная длина текста");
    QTest::newRow("N beyond the end") << Hex("ff00fe3132") << QStringLiteral("данные обрываются");
}

// A broken Place in the second item: the first item stays.
void TestActFile::badLength()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    const DefectRecord rec = Record(5, 1);
    QByteArray bytes = EncodeAct(SampleHeader(), {rec, rec});
    const qsizetype second = EncodeAct(SampleHeader(), {rec}).size();
    bytes.replace(second, 3 + 8, text); // "Стр. № 5"

    const ActReadResult r = DecodeAct(bytes);
    QCOMPARE(r.Defects.size(), std::size_t(1));
    QCOMPARE(r.Defects[0], AsRead(rec));
    QVERIFY2(r.message().contains(reason), qPrintable(r.message()));
    QVERIFY2(r.message().contains(QStringLiteral("замечании № 2 из 2")), qPrintable(r.message()));
}

// A count far beyond the bytes: the items present are read, and no memory is
// set aside for the count.
void TestActFile::hugeLastIndex()
{
    QByteArray bytes = EncodeAct({}, {Record(5, 1)});
    bytes.replace(kEmptyHeader.size(), 4, Hex("ffffff7f"));
    const ActReadResult r = DecodeAct(bytes);
    QCOMPARE(r.Defects.size(), std::size_t(1));
    QVERIFY(r.Defects.capacity() < 16);
    QVERIFY2(r.message().contains(QStringLiteral("замечании № 2 из 2147483648")), qPrintable(r.message()));
}

void TestActFile::files()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ПД-3 05.03.2012.cod"));
    const Result saved = WriteActFile(path, SampleHeader(), SampleDefects());
    QVERIFY2(saved, qPrintable(saved.message()));
    const ActReadResult back = ReadActFile(path);
    QVERIFY2(!back.Fault, qPrintable(back.message()));
    QCOMPARE(back.Defects.size(), SampleDefects().size());

    // A damaged file: the error names it and the items before the damage stay.
    QFile f(path);
    QVERIFY(f.resize(f.size() - 1));
    const ActReadResult damaged = ReadActFile(path);
    QCOMPARE(damaged.Defects.size(), SampleDefects().size() - 1);
    QVERIFY2(damaged.message().startsWith(QStringLiteral("Файл «") + path + QStringLiteral("» повреждён")),
             qPrintable(damaged.message()));

    const QString missing = dir.filePath(QStringLiteral("нет.cod"));
    const ActReadResult none = ReadActFile(missing);
    QVERIFY(!none.HeaderRead);
    QVERIFY(none.Defects.empty());
    QCOMPARE(none.message(), QStringLiteral("Не удалось открыть файл «%1»: файл не найден.").arg(missing));

    const ActReadResult folder = ReadActFile(dir.path());
    QVERIFY(!folder.HeaderRead);
    QVERIFY(folder.message().startsWith(QStringLiteral("Не удалось открыть файл")));
}

// The archive scans and loading without clearing append to the list in hand.
void TestActFile::appendToList()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("act.cod"));
    const DefectList two = {Record(5, 1), Record(0, 5)};
    QVERIFY(WriteActFile(path, SampleHeader(), two));

    DefectList list(3, Record(7, 2));
    const ActReadResult r = ReadActFile(path, list);
    QVERIFY2(!r.Fault, qPrintable(r.message()));
    QCOMPARE(r.Header, SampleHeader());
    QVERIFY(r.Defects.empty());
    QCOMPARE(list.size(), std::size_t(5));
    QCOMPARE(list[2], Record(7, 2));
    QCOMPARE(list[3], AsRead(two[0]));
    QCOMPARE(list[4], AsRead(two[1]));

    // A damaged act adds the items before the damage; a missing one adds nothing.
    QFile f(path);
    QVERIFY(f.resize(f.size() - 1));
    QVERIFY(ReadActFile(path, list).Fault);
    QCOMPARE(list.size(), std::size_t(6));
    QCOMPARE(list[5], AsRead(two[0]));
    QVERIFY(ReadActFile(dir.filePath(QStringLiteral("none.cod")), list).Fault);
    QCOMPARE(list.size(), std::size_t(6));
}

KV_TEST_MAIN(TestActFile, QCoreApplication)
#include "tst_actfile.moc"
