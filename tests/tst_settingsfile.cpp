// Nastr.ini: layout, the writer's clean-ups, the reader's rules, damage.
#include "testenv.h"
#include "files.h"

#include "model/settingsfile.h"

#include <QFile>
#include <QTemporaryDir>

using namespace kv;
using kvtest::Hex;
using kvtest::Fixture;

namespace {

// The values tests/data/make_fixtures.py writes into settings-full.ini, as written.
Settings FullAsWritten()
{
    Settings s;
    s.Mode = 1;
    s.ChairName = QStringLiteral("иванов И.И.");
    s.ChairTitle = QStringLiteral("начальник");
    s.Members = {{QStringLiteral("петров П.П."), QStringLiteral("пчз")},
                 {QStringLiteral("Сидоров С.С."), QStringLiteral("ПЧУ")}};
    s.Stations = {{QStringLiteral("орлов О.О."), QStringLiteral("3"), QStringLiteral("лужки")},
                  {QStringLiteral("Козлов К.К."), QStringLiteral("123"), QStringLiteral("Вырица")}};
    s.ExtraDefects = {{QStringLiteral("трещина в шпале"), 3}, {QStringLiteral("Загрязнение балласта"), -10}};
    s.Skin = 5;
    return s;
}

QStringList Names(const MemberList &list)
{
    QStringList out;
    for (const MemberEntry &m : list)
        out << m.Name;
    return out;
}

QStringList Stations(const StationList &list)
{
    QStringList out;
    for (const StationEntry &s : list)
        out << s.SectionNo + u'/' + s.StationName + u'/' + s.MasterName;
    return out;
}

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT
private slots:
    void fixtureFull();
    void emptyListsAndNoSkin();
    void capacitiesOnReading();
    void cleanMembers_data();
    void cleanMembers();
    void cleanStations_data();
    void cleanStations();
    void sortExtraDefects();
    void truncatedAtEveryOffset();
    void damagedCounts_data();
    void damagedCounts();
    void files();
};

// Names come back capitalised; titles, section numbers and the chairman's title as stored.
void TestSettingsFile::fixtureFull()
{
    // The fixture has to match the encoder byte for byte. FullAsWritten deliberately starts some
    // names, member names, station names and defect texts with a lower-case letter so that the
    // decoded values below show capitalisation. Titles such as "пчз" and the section numbers must
    // come back exactly as stored.
    const QByteArray bytes = Fixture("settings-full.ini");
    QCOMPARE(EncodeSettings(FullAsWritten()), bytes);

    // Decoding capitalises the first letter of every name, station name and extra-defect text. It
    // leaves the chairman's title, member titles and section numbers unchanged.
    const SettingsReadResult r = DecodeSettings(bytes);
    QVERIFY2(!r.Fault, qPrintable(r.message()));
    const Settings &s = r.Values;
    QCOMPARE(s.Mode, 1);
    QCOMPARE(s.ChairName, QStringLiteral("Иванов И.И."));
    QCOMPARE(s.ChairTitle, QStringLiteral("начальник"));
    QCOMPARE(s.Members, (MemberList{{QStringLiteral("Петров П.П."), QStringLiteral("пчз")},
                                    {QStringLiteral("Сидоров С.С."), QStringLiteral("ПЧУ")}}));
    QCOMPARE(s.Stations, (StationList{{QStringLiteral("Орлов О.О."), QStringLiteral("3"), QStringLiteral("Лужки")},
                                      {QStringLiteral("Козлов К.К."), QStringLiteral("123"), QStringLiteral("Вырица")}}));
    // Read in file order; sorting is a separate step.
    QCOMPARE(s.ExtraDefects, (ExtraDefectList{{QStringLiteral("Трещина в шпале"), 3},
                                              {QStringLiteral("Загрязнение балласта"), -10}}));
    // Skin is optional: here it was present in the file, so it reads back as 5. When it is missing
    // it reads back as no value at all.
    QCOMPARE(s.Skin, std::optional<std::int32_t>(5));

    // What was read writes back as read.
    QCOMPARE(DecodeSettings(EncodeSettings(s)).Values, s);
}

void TestSettingsFile::emptyListsAndNoSkin()
{
    const QByteArray bytes = Fixture("settings-empty-noskin.ini");
    // An empty settings file is 7 bytes of header: the mode byte plus two empty 3-byte texts (1 +
    // 3 + 3). Then come three LastIndex values of -1, one for each empty list, and no skin bytes.
    QCOMPARE(bytes.mid(7), Hex("ffffffffffffffffffffffff"));
    const SettingsReadResult r = DecodeSettings(bytes);
    QVERIFY2(!r.Fault, qPrintable(r.message()));
    QCOMPARE(r.Values, Settings());
    QVERIFY(!r.Values.Skin);
    QCOMPARE(EncodeSettings(r.Values), bytes);

    // A mode byte of 7 is kept as it is; start-up decides what it means.
    QByteArray seven = bytes;
    // Byte 0 is the mode byte.
    seven[0] = 7;
    QCOMPARE(DecodeSettings(seven).Values.Mode, 7);
}

void TestSettingsFile::capacitiesOnReading()
{
    // The encoder cuts too, so the long texts are spliced in by hand.
    auto text = [](const QString &t) {
        // Each text is a 2-byte little-endian capacity (length + 1), then a length byte, then the
        // characters. For example, "1234" becomes 05 00 04 followed by the four digits. toLatin1
        // works here only because every test text is ASCII.
        QByteArray out(3, '\0');
        qToLittleEndian<std::uint16_t>(std::uint16_t(t.size() + 1), out.data());
        out[2] = char(t.size());
        return out + t.toLatin1();
    };
    // The bytes are laid out in this order: the mode byte, the chairman's name and title, then
    // each of the three lists. Each list starts with a LastIndex of 0 (meaning one entry) followed
    // by that entry's texts: member name and title, station master, section and name, then the
    // extra-defect text.
    const QByteArray bytes = Hex("00") + text(QString(255, u'c')) + text(QString()) + Hex("00000000")
        + text(QString(120, u'n')) + text(QString(12, u't')) + Hex("00000000") + text(QString(120, u'm'))
        + text(QStringLiteral("1234")) + text(QString(255, u's')) + Hex("00000000") + text(QString(255, u'x'))
        + Hex("0100");
    const SettingsReadResult r = DecodeSettings(bytes);
    QVERIFY2(!r.Fault, qPrintable(r.message()));
    // Reading cuts each text to its field's capacity. The chairman's name of 255 characters stays
    // whole. Member name and master go from 120 to 100 characters, and the title from 12 to 10.
    // The section "1234" becomes "123", and the station name and defect text go from 255 to 250.
    QCOMPARE(r.Values.ChairName, u'C' + QString(254, u'c'));
    QCOMPARE(r.Values.Members[0].Name, u'N' + QString(99, u'n'));
    QCOMPARE(r.Values.Members[0].Title, QString(10, u't'));
    QCOMPARE(r.Values.Stations[0].MasterName, u'M' + QString(99, u'm'));
    QCOMPARE(r.Values.Stations[0].SectionNo, QStringLiteral("123"));
    QCOMPARE(r.Values.Stations[0].StationName, u'S' + QString(249, u's'));
    QCOMPARE(r.Values.ExtraDefects[0].Text, u'X' + QString(249, u'x'));
}

void TestSettingsFile::cleanMembers_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("kept");
    // In each row, the names before CleanMembers come first and the names it keeps come second.
    QTest::newRow("empty, blank, name") << QStringList{{}, QStringLiteral(" "), QStringLiteral("Петров")}
                                        << QStringList{QStringLiteral("Петров")};
    QTest::newRow("two empty in a row") << QStringList{{}, {}, QStringLiteral("А"), {}}
                                        << QStringList{QStringLiteral("А")};
    QTest::newRow("two blanks stay") << QStringList{QStringLiteral("  "), QStringLiteral(" Б")}
                                     << QStringList{QStringLiteral("  "), QStringLiteral(" Б")};
    QTest::newRow("nothing to drop") << QStringList{QStringLiteral("А"), QStringLiteral("Б")}
                                     << QStringList{QStringLiteral("А"), QStringLiteral("Б")};
}

void TestSettingsFile::cleanMembers()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, kept);
    MemberList list;
    for (const QString &n : names)
        list.push_back({n, QStringLiteral("ПЧ")});
    // CleanMembers changes the list in place. Every title is "ПЧ", so only the names are compared.
    CleanMembers(list);
    QCOMPARE(Names(list), kept);

    // An empty list is written as LastIndex -1.
    if (kept.isEmpty()) {
        Settings s;
        s.Members = list;
        QCOMPARE(EncodeSettings(s).mid(7, 4), Hex("ffffffff"));
    }
}

void TestSettingsFile::cleanStations_data()
{
    QTest::addColumn<StationList>("stations");
    QTest::addColumn<QStringList>("kept");
    // The arguments follow StationEntry's field order: master, section, station name.
    const auto st = [](const char16_t *master, const char16_t *section, const char16_t *name) {
        return StationEntry{QString::fromUtf16(master), QString::fromUtf16(section), QString::fromUtf16(name)};
    };
    // Entries with an equal section and station name collapse into the first one, which keeps its
    // master. The comparison is case-sensitive, as the "case differs" row shows. Survivors stay in
    // the order they first appeared.
    QTest::newRow("three equal") << StationList{st(u"А", u"3", u"Лужки"), st(u"Б", u"3", u"Лужки"),
                                                st(u"В", u"3", u"Лужки")}
                                 << QStringList{QStringLiteral("3/Лужки/А")};
    QTest::newRow("two equal") << StationList{st(u"А", u"3", u"Лужки"), st(u"Б", u"3", u"Лужки")}
                               << QStringList{QStringLiteral("3/Лужки/А")};
    QTest::newRow("two sections") << StationList{st(u"А", u"3", u"Лужки"), st(u"Б", u"4", u"Лужки")}
                                  << QStringList{QStringLiteral("3/Лужки/А"), QStringLiteral("4/Лужки/Б")};
    QTest::newRow("case differs") << StationList{st(u"А", u"3", u"Лужки"), st(u"Б", u"3", u"лужки")}
                                  << QStringList{QStringLiteral("3/Лужки/А"), QStringLiteral("3/лужки/Б")};
    QTest::newRow("order kept") << StationList{st(u"А", u"1", u"Х"), st(u"Б", u"2", u"У"), st(u"В", u"1", u"Х"),
                                               st(u"Г", u"3", u"Ф"), st(u"Д", u"2", u"У")}
                                << QStringList{QStringLiteral("1/Х/А"), QStringLiteral("2/У/Б"),
                                               QStringLiteral("3/Ф/Г")};
    QTest::newRow("one") << StationList{st(u"А", u"1", u"Х")} << QStringList{QStringLiteral("1/Х/А")};
}

void TestSettingsFile::cleanStations()
{
    QFETCH(StationList, stations);
    QFETCH(QStringList, kept);
    CleanStations(stations);
    QCOMPARE(Stations(stations), kept);
}

void TestSettingsFile::sortExtraDefects()
{
    // The day counts serve only as tags, so the order of the sorted texts can be read back.
    ExtraDefectList list = {{QStringLiteral("шпала"), 1},  {QStringLiteral("АБВГ"), 2}, {QStringLiteral("абв"), 3},
                            {QStringLiteral("Шпала"), 4},  {QStringLiteral("Zebra"), 5}, {QStringLiteral("ёж"), 6}};
    SortExtraDefects(list);
    QList<int> days;
    for (const ExtraDefectEntry &e : list)
        days << e.Days;
    // Latin before Cyrillic, a prefix first, equal upper-case texts keep their order;
    // Ё (0xA8) comes before А (0xC0) by code.
    QCOMPARE(days, (QList<int>{5, 6, 3, 2, 1, 4}));
}

// Cut a sound file at every byte: what was read before the cut stays; a cut
// in or right before the skin index is no damage, the skin is then unknown.
void TestSettingsFile::truncatedAtEveryOffset()
{
    // Compare against a decoded copy, not against `written`, because decoding capitalises the
    // names.
    const Settings written = FullAsWritten();
    const QByteArray bytes = EncodeSettings(written);
    const Settings whole = DecodeSettings(bytes).Values;
    // n runs over every strict prefix, from the empty file up to one byte short of whole. A full
    // skin is therefore never read.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        const QByteArray cut(bytes.constData(), n);
        const SettingsReadResult r = DecodeSettings(cut);
        // A fault is expected everywhere except within the last four bytes, which is the skin
        // index. For example, with a file of size 200, cuts at 196 through 199 decode without
        // fault.
        QCOMPARE(!r.Fault, n >= bytes.size() - 4);
        QVERIFY(!r.Values.Skin);
        QVERIFY(r.Values.Members.size() <= whole.Members.size());
        // The lists read before the cut must equal the first entries of the whole file's lists.
        QVERIFY(std::equal(r.Values.Members.begin(), r.Values.Members.end(), whole.Members.begin()));
        QVERIFY(std::equal(r.Values.Stations.begin(), r.Values.Stations.end(), whole.Stations.begin()));
        QVERIFY(std::equal(r.Values.ExtraDefects.begin(), r.Values.ExtraDefects.end(), whole.ExtraDefects.begin()));
    }
}

void TestSettingsFile::damagedCounts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("members");
    QTest::addColumn<QString>("error");
    // The header is the mode byte 0, then an empty chairman's name and an empty title, each of
    // capacity 1 and length 0. Each member is a name of capacity 3 holding two bytes, followed by
    // an empty title.
    const QByteArray head = Hex("00") + Hex("010000") + Hex("010000");
    const QByteArray member = Hex("030002c0c1") + Hex("010000");
    // A LastIndex of 0x7fffffff claims 2147483648 records. Only one follows, so reading stops at
    // record 2 and keeps the member already read.
    QTest::newRow("huge count, one member") << head + Hex("ffffff7f") + member << 1
                                            << QStringLiteral("в списке членов комиссии (запись № 2 из 2147483648)");
    // A negative LastIndex of -5 reads as an empty list and is not damage. The two -1 values that
    // follow empty the station and extra-defect lists.
    QTest::newRow("negative count") << head + Hex("fbffffff") + Hex("ffffffff") + Hex("ffffffff") << 0 << QString();
    // A LastIndex of 1 means two members. The second member's name has capacity 0, which is
    // rejected at record 2.
    QTest::newRow("N = 0 in a name") << head + Hex("01000000") + member + Hex("000000") << 1
                                     << QStringLiteral("неверная длина текста в списке членов комиссии (запись № 2");
    // The member's title claims capacity 300 (0x012c), which is over the limit. Record 1 fails, so
    // no member is kept.
    QTest::newRow("N = 300 in a title") << head + Hex("00000000") + Hex("0300024142") + Hex("2c01ff") << 0
                                        << QStringLiteral("неверная длина текста в списке членов комиссии (запись № 1");
    QTest::newRow("empty file") << QByteArray() << 0 << QStringLiteral("данные обрываются в начале файла");
}

// Damage never drives an allocation and keeps what was read before it.
void TestSettingsFile::damagedCounts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, members);
    QFETCH(QString, error);
    const SettingsReadResult r = DecodeSettings(bytes);
    QCOMPARE(int(r.Values.Members.size()), members);
    // If the claimed count had been reserved up front, the capacity would be huge. This check
    // shows that reading grows the list one entry at a time.
    QVERIFY(r.Values.Members.capacity() < 16);
    if (error.isEmpty())
        QVERIFY2(!r.Fault, qPrintable(r.message()));
    else
        QVERIFY2(r.message().contains(error), qPrintable(r.message()));
}

void TestSettingsFile::files()
{
    QTemporaryDir dir;
    // Only the temporary folder exists, not its subfolders. A missing file reads as not Found and
    // not faulty, with the default ActMode. The write that follows succeeds and creates the
    // subfolders.
    const QString path = dir.filePath(QStringLiteral("karvelon/sub/Nastr.ini"));
    const SettingsReadResult none = ReadSettingsFile(path);
    QVERIFY(!none.Found);
    QVERIFY(!none.Fault);
    QCOMPARE(none.Values.Mode, ActMode);

    const Result saved = WriteSettingsFile(path, FullAsWritten());
    QVERIFY2(saved, qPrintable(saved.message()));
    const SettingsReadResult back = ReadSettingsFile(path);
    QVERIFY(back.Found);
    QVERIFY2(!back.Fault, qPrintable(back.message()));
    // The comparison is against a round trip, because the file reads back with names capitalised.
    QCOMPARE(back.Values, DecodeSettings(EncodeSettings(FullAsWritten())).Values);

    QFile f(path);
    // With one byte per letter, 20 bytes is: the mode byte (1), the 11-letter name with its 3-byte
    // head (14), and the title's 3-byte head (3). That totals 18, so the cut falls 2 letters into
    // the title.
    QVERIFY(f.resize(20)); // inside the chairman's title
    const SettingsReadResult damaged = ReadSettingsFile(path);
    QVERIFY(damaged.Found);
    QVERIFY2(damaged.message().contains(path), qPrintable(damaged.message()));
    // Reading stops at the damage, so the name read before it stays and no members follow.
    QCOMPARE(damaged.Values.ChairName, QStringLiteral("Иванов И.И."));
    QVERIFY(damaged.Values.Members.empty());
}

KV_TEST_MAIN(TestSettingsFile, QCoreApplication)
#include "tst_settingsfile.moc"
