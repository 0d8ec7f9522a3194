#include "catalogue.h"

#include "form/formtable.h"
#include "model/dates.h"
#include "model/text.h"

namespace kv {

using namespace Qt::Literals::StringLiterals;

const std::array<QString, 4> &BlockNames()
{
    // The words carry no noun so that the noun is written once, here.
    static const std::array<QString, 4> names = [] {
        std::array<QString, 4> words = {u" в рамном"_s, u" в среднем"_s, u" в крестовинном"_s,
                                        u" в закрестовинном"_s};
        for (QString &w : words)
            w += u" блоке"_s;
        return words;
    }();
    return names;
}

const std::array<QString, 12> &GenitiveMonthNames()
{
    static const std::array<QString, 12> names = {
        u"января"_s, u"февраля"_s, u"марта"_s,    u"апреля"_s,   u"мая"_s,     u"июня"_s,
        u"июля"_s,   u"августа"_s, u"сентября"_s, u"октября"_s, u"ноября"_s, u"декабря"_s,
    };
    return names;
}

const std::array<QString, 7> &WeekdayNames()
{
    static const std::array<QString, 7> names = {
        u"понедельник"_s, u"вторник"_s, u"среда"_s,      u"четверг"_s,
        u"пятница"_s,     u"суббота"_s, u"воскресенье"_s,
    };
    return names;
}

PhraseCatalogue BuildPhraseCatalogue(const std::function<QString(QStringView)> &caption)
{
    const auto c = [&caption](const char16_t *name) { return caption(QStringView(name)); };
    const QString sp = u" "_s;
    const QString step = sp + c(u"GroupBox20").toLower();
    const auto &blocks = BlockNames();

    PhraseCatalogue p;
    const auto set = [&p](int kind, QString text) { p[static_cast<std::size_t>(kind - 1)] = std::move(text); };

    // Replacements of the switch.
    set(1, c(u"GroupBox13") + sp + c(u"CheckBox131") + u" по износу"_s);
    set(2, c(u"GroupBox13") + sp + c(u"CheckBox134") + sp + c(u"Label13") + u" по износу"_s);
    set(3, c(u"GroupBox13") + sp + c(u"CheckBox135") + sp + c(u"Label13") + u" по износу"_s);
    set(4, c(u"GroupBox13") + sp + c(u"CheckBox134") + sp + c(u"Label13") + sp + c(u"CheckBox133")
               + u" по износу"_s);
    set(5, c(u"GroupBox13") + sp + c(u"CheckBox135") + sp + c(u"Label13") + sp + c(u"CheckBox133")
               + u" по износу"_s);
    set(6, c(u"GroupBox13") + sp + c(u"Label14"));
    set(7, c(u"GroupBox13") + sp + c(u"CheckBox128"));
    set(8, c(u"GroupBox13") + sp + c(u"CheckBox129") + sp + c(u"Label125"));
    set(9, c(u"GroupBox13") + sp + c(u"CheckBox1210") + sp + c(u"Label125"));

    // Turning.
    set(10, c(u"GroupBox11") + sp + c(u"CheckBox111"));
    set(11, c(u"GroupBox11") + sp + c(u"Label113") + sp + c(u"CheckBox115") + sp + c(u"Label111"));
    set(12, c(u"GroupBox11") + sp + c(u"Label113") + sp + c(u"CheckBox116") + sp + c(u"Label111"));
    set(13, c(u"GroupBox11") + sp + c(u"Label114") + sp + c(u"CheckBox112") + sp + c(u"Label111"));
    set(14, c(u"GroupBox11") + sp + c(u"Label114") + sp + c(u"CheckBox113") + sp + c(u"Label111"));

    // Eliminations.
    set(15, c(u"GroupBox12") + sp + c(u"Label124") + sp + c(u"CheckBox126") + sp + c(u"Label123"));
    set(16, c(u"GroupBox12") + sp + c(u"Label124") + sp + c(u"CheckBox127") + sp + c(u"Label123"));
    set(17, c(u"GroupBox12") + sp + c(u"CheckBox122"));
    set(18, c(u"GroupBox12") + sp + c(u"CheckBox123") + u" по строганной части"_s);
    set(19, c(u"GroupBox12") + sp + c(u"Label121") + sp + c(u"CheckBox124") + sp + c(u"Label122"));
    set(20, c(u"GroupBox12") + sp + c(u"Label121") + sp + c(u"CheckBox125") + sp + c(u"Label122"));
    set(21, c(u"GroupBox12") + sp + c(u"Label121") + u" обоих остряков"_s);

    // Bolts; the verb is the check box's own lower-case caption.
    const QString badBolt = c(u"CheckBox144") + u" негодный болт "_s;
    set(22, badBolt + c(u"Label143"));
    set(23, badBolt + c(u"Label144"));
    set(24, badBolt + c(u"Label145"));
    set(25, badBolt + u"в корне правого "_s + c(u"Label112"));
    set(26, badBolt + u"в корне левого "_s + c(u"Label112"));
    const QString typicalBolt = c(u"CheckBox145") + u" типовой болт в "_s;
    set(27, typicalBolt + u"крестовине"_s);
    set(28, typicalBolt + u"правом контррельсе"_s);
    set(29, typicalBolt + u"левом контррельсе"_s);
    set(30, typicalBolt + u"корне правого "_s + c(u"Label112"));
    set(31, typicalBolt + u"корне левого "_s + c(u"Label112"));

    // Gaps.
    const QString gap = u"Отрегулировать "_s + u"зазор "_s;
    set(32, gap + u"в правом стыку рамы"_s);
    set(33, gap + u"в левом стыку рамы"_s);
    set(34, gap + u"в корне правого остряка"_s);
    set(35, gap + u"в корне левого остряка"_s);
    set(36, gap + u"правого полярного изостыка"_s);
    set(37, gap + u"левого полярного изостыка"_s);
    set(38, c(u"GroupBox12") + u" накат в корнях обоих остряков"_s);
    set(39, c(u"GroupBox12") + sp + c(u"CheckBox1233"));
    set(40, gap + c(u"CheckBox2214") + u" направлению "_s + c(u"Label225"));
    // The piece brings its own leading blank, so the phrase holds two blanks after "зазор".
    set(41, gap + u" по боковому направлению "_s + c(u"Label225"));

    // Steps.
    const QString tailSide = u"В хвосте крестовины по боковому направлению "_s;
    const QString tailStraight = u"В хвосте крестовины по прямому направлению "_s;
    set(42, tailSide + c(u"CheckBox204") + step);
    set(43, tailSide + c(u"CheckBox205") + step);
    set(44, tailStraight + c(u"CheckBox2011") + step);
    set(45, tailStraight + c(u"CheckBox2012") + step);
    set(46, u"В правом корне "_s + c(u"Label111") + sp + c(u"CheckBox206") + step);
    set(47, u"В правом корне "_s + c(u"Label111") + sp + c(u"CheckBox207") + step);
    set(48, u"В левом корне "_s + c(u"Label111") + sp + c(u"CheckBox2014") + step);
    set(49, u"В левом корне "_s + c(u"Label111") + sp + c(u"CheckBox2015") + step);
    set(50, u"В правом стыке рамы "_s + c(u"CheckBox2017") + step);
    set(51, u"В правом стыке рамы "_s + c(u"CheckBox2018") + step);
    set(52, u"В левом стыке рамы "_s + c(u"CheckBox208") + step);
    set(53, u"В левом стыке рамы "_s + c(u"CheckBox209") + step);

    // One phrase per block for each of the six block rows.
    const QString blockRows[] = {
        c(u"GroupBox13") + sp + c(u"Label14"),  c(u"GroupBox24") + sp + c(u"Label241"),
        c(u"GroupBox24") + sp + c(u"Label242"), c(u"GroupBox24") + sp + c(u"Label243"),
        c(u"GroupBox27") + sp + c(u"Label271"), c(u"GroupBox27") + sp + c(u"Label272"),
    };
    int kind = 54;
    for (const QString &row : blockRows)
        for (const QString &block : blocks)
            set(kind++, row + block);

    set(78, c(u"GroupBox27") + u" болт в"_s + u" первой "_s + c(u"Label141"));
    set(79, c(u"GroupBox27") + u" болт в"_s + u"о второй "_s + c(u"Label141"));
    set(80, c(u"GroupBox27") + u" болт в"_s + u" третьей "_s + c(u"Label141"));
    set(81, c(u"CheckBox270"));

    // Measurement prefixes: the record's Detail completes them.
    const char16_t *const readingLabels[] = {u"Label231", u"Label232", u"Label233", u"Label234", u"Label235"};
    for (int i = 0; i < 5; ++i) {
        set(82 + i, CapitalizeFirstLetter(c(readingLabels[i])) + u" Ш-"_s);
        set(87 + i, u"Уровень "_s + c(readingLabels[i]) + u" - "_s);
    }
    set(92, u"Ш-"_s);
    set(93, c(u"Label333") + sp);

    // Plain track.
    set(94, c(u"Label71") + sp + c(u"CheckBox71"));
    set(95, c(u"Label71") + sp + c(u"CheckBox72"));
    set(96, c(u"Label71") + sp + c(u"CheckBox71") + u" и "_s + c(u"CheckBox72"));
    set(97, c(u"GroupBox30") + sp + c(u"CheckBox300"));
    set(98, c(u"GroupBox30") + sp + c(u"CheckBox301"));
    set(99, c(u"GroupBox30") + sp + c(u"CheckBox302"));
    set(100, c(u"GroupBox30") + sp + c(u"CheckBox303"));
    set(101, c(u"GroupBox31") + sp + c(u"CheckBox310"));
    set(102, c(u"GroupBox31") + sp + c(u"CheckBox312"));
    set(103, c(u"GroupBox32") + sp + c(u"CheckBox320") + sp + c(u"Label321"));
    set(104, c(u"GroupBox32") + sp + c(u"CheckBox321") + sp + c(u"Label321"));
    set(105, u"Заменить "_s + c(u"CheckBox313"));
    set(106, c(u"GroupBox17") + sp + c(u"CheckBox171"));
    set(107, c(u"GroupBox17") + sp + c(u"CheckBox172"));
    set(108, c(u"GroupBox34") + sp + c(u"CheckBox340"));
    set(109, c(u"GroupBox34") + sp + c(u"CheckBox341"));
    set(110, c(u"GroupBox34") + sp + c(u"CheckBox342"));
    set(111, c(u"GroupBox33") + sp + c(u"CheckBox330"));
    set(112, c(u"GroupBox33") + sp + c(u"CheckBox331"));
    set(113, c(u"CheckBox332"));
    set(114, c(u"GroupBox33") + sp + c(u"CheckBox333") + sp + c(u"Label330"));
    set(115, c(u"GroupBox33") + sp + c(u"CheckBox334") + sp + c(u"Label330"));
    set(116, c(u"GroupBox33") + sp + c(u"CheckBox335") + sp + c(u"Label330"));
    set(117, c(u"GroupBox32") + sp + c(u"CheckBox322") + sp + c(u"Label321"));
    set(118, c(u"GroupBox17") + sp + c(u"CheckBox173"));
    set(119, c(u"GroupBox35") + sp + c(u"CheckBox35"));
    set(120, c(u"GroupBox35") + u" не работающие "_s + c(u"CheckBox36"));
    set(121, c(u"CheckBox399"));

    // Sentences get their capital and full stop; the prefixes stay as composed.
    for (std::size_t k = 1; k <= PhraseCount; ++k)
        if (k < 82 || k > 93)
            p[k - 1] = CapitalizeFirstLetter(p[k - 1]) + u'.';
    return p;
}

const PhraseCatalogue &Phrases()
{
    static const PhraseCatalogue catalogue = BuildPhraseCatalogue(&Caption);
    return catalogue;
}

QString Phrase(int kind)
{
    if (kind < 1 || kind > PhraseCount)
        return {};
    return Phrases()[static_cast<std::size_t>(kind - 1)];
}

QString DefectText(const DefectRecord &r)
{
    const unsigned kind = r.Kind;
    QString tail;
    if (kind == 0)
        tail = r.Detail;
    else if (kind <= unsigned(PhraseCount))
        tail = KindHasDetail(kind) ? Phrase(int(kind)) + r.Detail : Phrase(int(kind));
    else // only a damaged file holds such a Kind; show its code rather than nothing
        tail = u"Неизвестный недостаток (код %1)."_s.arg(kind);
    return r.Place + u" - "_s + tail;
}

QString ClockText(const QDateTime &now)
{
    const QDate today = now.date();
    return u" Сегодня  "_s + WeekdayNames()[std::size_t(today.dayOfWeek() - 1)] + u"  "_s + FormatDate(today) +
           u" г.  "_s + now.time().toString(u"HH:mm:ss"_s);
}

} // namespace kv
