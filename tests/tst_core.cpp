// Text rules, Windows-1251, dates and the act's record list.
#include "testenv.h"

#include "model/dates.h"
#include "model/defects.h"
#include "model/text.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

// Each private slot checks free functions of the kv namespace with fixed inputs; a slot ending in
// _data only adds rows, and QtTest runs the slot of the same name without that ending once per
// row, reading each column with QFETCH.
class TestCore : public QObject
{
    Q_OBJECT

private slots:
    void capitalize_data();
    void capitalize();
    void capitalizeSeparatorsOnly();

    void cp1251RoundTrip();
    void firstNonCp1251_data();
    void firstNonCp1251();
    void compareUpper_data();
    void compareUpper();

    void parseDate_data();
    void parseDate();
    void dayNumbers();
    void nextWorkingDay_data();
    void nextWorkingDay();

    void appendCutsTexts();
    void appendOfKindClearsDoneDate();
    void clearEmptyListClearsActOpen();
    void repeatedAppendsAreEqual();
};

void TestCore::capitalize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The rows fix the rule: a leading run of blanks, hyphens, dots and commas is dropped and the
    // first letter after it is raised, Cyrillic and Latin alike; a leading digit stops it, and a
    // text of two characters comes back unchanged. For example, " -.,замена рельса" loses its four
    // leading separators and gives "Замена рельса".
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("two letters stay") << u"ab"_s << u"ab"_s;
    QTest::newRow("two separators stay") << u", "_s << u", "_s;
    QTest::newRow("cyrillic") << u"абв"_s << u"Абв"_s;
    QTest::newRow("already capital") << u"Стр."_s << u"Стр."_s;
    QTest::newRow("digits kept") << u"стр.5"_s << u"Стр.5"_s;
    QTest::newRow("leading separators") << u", мост"_s << u"Мост"_s;
    QTest::newRow("mixed separators") << u" -.,замена рельса"_s << u"Замена рельса"_s;
    QTest::newRow("yo") << u"ёлка"_s << u"Ёлка"_s;
    QTest::newRow("latin") << u"abc"_s << u"Abc"_s;
    QTest::newRow("inner separators kept") << u"пк 4 - 5"_s << u"Пк 4 - 5"_s;
    QTest::newRow("digit first") << u"125 км"_s << u"125 км"_s;
}

void TestCore::capitalize()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(kv::CapitalizeFirstLetter(text), expected);
}

void TestCore::capitalizeSeparatorsOnly()
{
    // Either answer is acceptable; what matters is no crash and no invented letter.
    for (const QString &text : {u"..."_s, u" - ,"_s}) {
        // A text made only of separators has no letter to raise, so the output must be either
        // empty or the input itself, never a changed string.
        const QString out = kv::CapitalizeFirstLetter(text);
        QVERIFY2(out.isEmpty() || out == text, qPrintable(out));
    }
}

void TestCore::cp1251RoundTrip()
{
    // Every byte, 0x98 too (no character in Windows-1251, held as U+0098),
    // comes back as it was: nothing read from a file turns into "?".
    QByteArray all;
    // All 256 byte values: each one on its own must decode to exactly one character that IsCp1251
    // accepts and encode back to the same byte. The run of all of them together is checked again
    // below.
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        all += byte;
        const QString decoded = kv::FromCp1251(&byte, 1);
        QCOMPARE(decoded.size(), 1);
        QVERIFY2(kv::IsCp1251(decoded.at(0)), qPrintable(QString::number(b, 16)));
        QCOMPARE(kv::ToCp1251(decoded), QByteArray(1, byte));
    }
    QCOMPARE(kv::ToCp1251(kv::FromCp1251(all)), all);
    QCOMPARE(kv::FromCp1251(QByteArray("\x98")), QString(QChar(0x98)));
    QCOMPARE(kv::ToCp1251(kv::FromCp1251(QByteArray("\xCF\x98\xC4"))), QByteArray("\xCF\x98\xC4"));
    QCOMPARE(kv::ToCp1251(u"Ё"_s), QByteArray("\xA8"));
    QCOMPARE(kv::ToCp1251(u"ё"_s), QByteArray("\xB8"));
    QCOMPARE(kv::ToCp1251(u"€"_s), QByteArray("\x88"));
    QCOMPARE(kv::ToCp1251(u"Аяz"_s), QByteArray("\xC0\xFFz"));
    // A character without a Windows-1251 code, here Ω, is written as "?" while its neighbours keep
    // their own bytes.
    QCOMPARE(kv::ToCp1251(u"aΩb"_s), QByteArray("a?b"));
    QCOMPARE(kv::FromCp1251(QByteArray("\xCF\xC4-1")), u"ПД-1"_s);
}

void TestCore::firstNonCp1251_data()
{
    QTest::addColumn<QString>("text");
    // Read by the slot as the expected index into text.
    QTest::addColumn<int>("index"); // of the first character without a code; -1 for none
    QTest::newRow("plain") << u"Стр.12 - Замена рельса."_s << -1;
    QTest::newRow("euro and numero") << u"€ № «»"_s << -1;
    QTest::newRow("omega") << u"абвΩг"_s << 3;
    QTest::newRow("emoji") << u"мост 😀"_s << 5;
    QTest::newRow("empty") << QString() << -1;
}

void TestCore::firstNonCp1251()
{
    QFETCH(QString, text);
    QFETCH(int, index);
    // FirstNonCp1251 gives a null QChar when every character has a code, and otherwise the first
    // one that has none. In the emoji row "мост " takes indices 0 to 4, so index 5 is the first
    // half of the emoji's surrogate pair.
    const QChar found = kv::FirstNonCp1251(text);
    if (index < 0)
        QVERIFY(found.isNull());
    else
        QCOMPARE(found, text.at(index));
    // Only a text whose characters all have a code is required to survive the trip to bytes and
    // back unchanged.
    if (index < 0)
        QCOMPARE(kv::FromCp1251(kv::ToCp1251(text)), text);
}

void TestCore::compareUpper_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    QTest::newRow("equal") << u"Станция"_s << u"Станция"_s << 0;
    QTest::newRow("case ignored, latin") << u"abc"_s << u"ABC"_s << 0;
    QTest::newRow("case ignored, cyrillic") << u"станция"_s << u"СТАНЦИЯ"_s << 0;
    QTest::newRow("prefix first") << u"Ст"_s << u"Станция"_s << -1;
    QTest::newRow("longer after") << u"Станция"_s << u"ст"_s << 1;
    QTest::newRow("empty first") << QString() << u"a"_s << -1;
    // Order follows the Windows-1251 codes after upper-casing, so digits and Latin come before
    // Cyrillic, and Ё (0xA8) sorts before А (0xC0).
    QTest::newRow("latin before cyrillic") << u"zeta"_s << u"альфа"_s << -1;
    QTest::newRow("cyrillic order") << u"альфа"_s << u"Бета"_s << -1;
    QTest::newRow("digits before letters") << u"9"_s << u"A"_s << -1;
    QTest::newRow("yo by code, before А") << u"ёж"_s << u"Аист"_s << -1;
}

void TestCore::compareUpper()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    // sgn turns any result into -1, 0 or 1, so only the order is compared and not its size. The
    // second check requires the same answer with the arguments swapped and the sign reversed.
    const auto sgn = [](int v) { return (v > 0) - (v < 0); };
    QCOMPARE(sgn(kv::CompareUpperCp1251(a, b)), sign);
    QCOMPARE(sgn(kv::CompareUpperCp1251(b, a)), -sign);
}

void TestCore::parseDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Only the full dd.mm.yyyy form parses: two-digit day and month, a four-digit year, dots, no
    // blanks, and only dates that exist in the calendar. A text that parses must format back to
    // exactly itself.
    QTest::newRow("valid") << u"05.03.2012"_s << true;
    QTest::newRow("leap day") << u"29.02.2012"_s << true;
    QTest::newRow("no leap day") << u"29.02.2013"_s << false;
    QTest::newRow("31 February") << u"31.02.2012"_s << false;
    QTest::newRow("short form") << u"1.3.12"_s << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("hyphens") << u"05-03-2012"_s << false;
    QTest::newRow("leading blank") << u" 5.03.2012"_s << false;
    QTest::newRow("trailing blank") << u"05.03.2012 "_s << false;
    QTest::newRow("mask left blank") << u"  .  .    "_s << false;
    QTest::newRow("month 13") << u"05.13.2012"_s << false;
    QTest::newRow("day 00") << u"00.03.2012"_s << false;
}

void TestCore::parseDate()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const std::optional<kv::Day> day = kv::ParseDate(text);
    QCOMPARE(day.has_value(), valid);
    if (valid)
        QCOMPARE(kv::FormatDate(*day), text);
}

void TestCore::dayNumbers()
{
    // Day numbers count days from 30 December 1899. So 5 March 2012 is day 40973, and DayOfWeek
    // gives 1 for it, a Monday.
    QCOMPARE(kv::DayFromDate(QDate(1899, 12, 30)), 0.0);
    QCOMPARE(kv::DayFromDate(QDate(2012, 3, 5)), 40973.0);
    QCOMPARE(kv::ParseDate(u"05.03.2012"_s), std::optional<kv::Day>(40973.0));
    QCOMPARE(kv::DateFromDay(40973.0), QDate(2012, 3, 5));
    // A stored time of day is dropped, not rounded to the next day.
    QCOMPARE(kv::DateFromDay(40973.75), QDate(2012, 3, 5));
    QCOMPARE(kv::FormatDate(40973.0), u"05.03.2012"_s);
    QCOMPARE(kv::DayOfWeek(40973.0), 1);
    // Doubles a damaged file may hold are no dates, and show as numbers.
    for (double bad : {qQNaN(), qInf(), 1e300, -1e300, 2958466.0})
        QVERIFY(!kv::DateFromDay(bad).isValid());
    // 2958465 is the last number that still maps to a date, 31.12.9999; one more, 2958466, is
    // already invalid in the loop above. FormatDate writes such an invalid day as the number
    // itself.
    QCOMPARE(kv::DateFromDay(2958465.0), QDate(9999, 12, 31));
    QCOMPARE(kv::FormatDate(1e300), u"1e+300"_s);
}

void TestCore::nextWorkingDay_data()
{
    QTest::addColumn<QDate>("due");
    QTest::addColumn<QDate>("expected");
    // NextWorkingDay returns a working day unchanged and moves a weekend date to Monday; a holiday
    // moves it on again. For example, Sunday 31.12.2017 goes to Monday 1 January, a holiday, and
    // so ends on 2 January 2018.
    QTest::newRow("plain Wednesday") << QDate(2015, 3, 11) << QDate(2015, 3, 11);
    QTest::newRow("plain Saturday") << QDate(2015, 3, 14) << QDate(2015, 3, 16);
    QTest::newRow("holiday on Friday, 1 May") << QDate(2015, 5, 1) << QDate(2015, 5, 4);
    QTest::newRow("holiday on Friday, 7 Nov") << QDate(2014, 11, 7) << QDate(2014, 11, 10);
    QTest::newRow("holiday on Monday") << QDate(2019, 1, 7) << QDate(2019, 1, 8);
    QTest::newRow("Sunday before New Year") << QDate(2017, 12, 31) << QDate(2018, 1, 2);
    QTest::newRow("Saturday before New Year") << QDate(2017, 12, 30) << QDate(2018, 1, 2);
    QTest::newRow("Saturday 6 January") << QDate(2018, 1, 6) << QDate(2018, 1, 8);
    // A holiday that falls on a weekend only counts as the weekend: the
    // holiday step looks at the moved date.
    QTest::newRow("8 March on Sunday") << QDate(2015, 3, 8) << QDate(2015, 3, 9);
    QTest::newRow("1 January on Saturday") << QDate(2022, 1, 1) << QDate(2022, 1, 3);
}

void TestCore::nextWorkingDay()
{
    QFETCH(QDate, due);
    QFETCH(QDate, expected);
    // The due date goes through day numbers and back, so each row is compared as a calendar date.
    QCOMPARE(kv::DateFromDay(kv::NextWorkingDay(kv::DayFromDate(due))), expected);
}

void TestCore::appendCutsTexts()
{
    // AppendDefect copies the session's PendingDefect into Defects with its texts cut. Place,
    // Station and ResponsibleName are cut to 150 characters, Detail to 250 and Section to 2.
    kv::Session s;
    s.PendingDefect.Place = QString(160, u'п');
    s.PendingDefect.Section = u"123"_s;
    s.PendingDefect.Detail = QString(300, u'д');
    s.PendingDefect.Station = QString(151, u'с');
    s.PendingDefect.ResponsibleName = QString(151, u'и');
    kv::AppendDefect(s);
    QCOMPARE(s.Defects.size(), std::size_t(1));
    const kv::DefectRecord &r = kv::DefectAt(s, 0);
    QCOMPARE(r.Place, QString(150, u'п'));
    QCOMPARE(r.Section, u"12"_s);
    QCOMPARE(r.Detail, QString(250, u'д'));
    QCOMPARE(r.Station, QString(150, u'с'));
    QCOMPARE(r.ResponsibleName, QString(150, u'и'));
    // The staging record keeps what the caller put there.
    QCOMPARE(s.PendingDefect.Place.size(), 160);
    QCOMPARE(s.PendingDefect.Section, u"123"_s);
}

void TestCore::appendOfKindClearsDoneDate()
{
    kv::Session s;
    // AppendDefectOfKind takes the kind from its argument and sets DoneDate to 0 in the appended
    // record. DueDate is carried over from the pending record.
    s.PendingDefect.Kind = 7;
    s.PendingDefect.DoneDate = 40973;
    s.PendingDefect.DueDate = 40980;
    kv::AppendDefectOfKind(s, 12);
    QCOMPARE(s.Defects.size(), std::size_t(1));
    QCOMPARE(s.Defects.back().Kind, std::uint8_t(12));
    QCOMPARE(s.Defects.back().DoneDate, 0.0);
    QCOMPARE(s.Defects.back().DueDate, 40980.0);
}

void TestCore::clearEmptyListClearsActOpen()
{
    kv::Session s;
    // ClearDefects empties the list and resets ActOpen, but leaves CurrentActPath and the pending
    // record as they were.
    s.State.ActOpen = true;
    s.State.CurrentActPath = u"/acts/ПД-12 05.03.2012.cod"_s;
    s.PendingDefect.Place = u"Стр.1"_s;
    kv::ClearDefects(s);
    QVERIFY(s.Defects.empty());
    QVERIFY(!s.State.ActOpen);
    QCOMPARE(s.State.CurrentActPath, u"/acts/ПД-12 05.03.2012.cod"_s);
    QCOMPARE(s.PendingDefect.Place, u"Стр.1"_s);
}

void TestCore::repeatedAppendsAreEqual()
{
    kv::Session s;
    s.PendingDefect.Place = u"Стр.3"_s;
    s.PendingDefect.Kind = 87;
    s.PendingDefect.Detail = u"6 мм."_s;
    s.PendingDefect.DueDate = 40983;
    s.PendingDefect.ResponsibleIndex = 5;
    s.PendingDefect.ResponsibleName = u"Иванов"_s;
    s.PendingDefect.Station = u"Лиски"_s;
    s.PendingDefect.Section = u"12"_s;
    // Two appends with no change in between give two equal records. Each also equals the pending
    // record, because none of these texts is long enough to be cut.
    kv::AppendDefect(s);
    kv::AppendDefect(s);
    QCOMPARE(s.Defects.size(), std::size_t(2));
    QVERIFY(s.Defects[0] == s.Defects[1]);
    QVERIFY(s.Defects[0] == s.PendingDefect);
}

KV_TEST_MAIN(TestCore, QCoreApplication)
#include "tst_core.moc"
