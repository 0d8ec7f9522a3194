// The table of defect kinds. Act files store only the Kind, and every act ever
// written reads with these phrases: a Kind's number and words never change.
// The rows of each checklist stand in the order "Далее" appends their records,
// which is the order of the act's lines; rows of one checklist that a single
// state of the form can give together keep that order.
#include "form/defectkinds.h"

#include "form/formtable.h"

#include <QLatin1String>

#include <functional>
#include <iterator>
#include <vector>

namespace kv {

namespace {

// Box, Unless, With, Choice and Reading fill the same DefectKind fields in the same order; only
// the Gives value and the partner or text slot differ, and each makes a row with no free Sentence.
constexpr DefectKind Box(int kind, const char *box, int days, const char *phrase)
{
    return {std::uint8_t(kind), box, Gives::Ticked, nullptr, nullptr, days, phrase, Sentence::None, nullptr};
}

// Given when the box is ticked and its partner is not. Paired with a With row over the same two
// boxes, exactly one of the two phrases is given: for CheckBox134 with CheckBox133, unticked 133
// gives kind 2 and ticked 133 gives kind 4.
constexpr DefectKind Unless(int kind, const char *box, const char *partner, int days, const char *phrase)
{
    return {std::uint8_t(kind), box, Gives::Unless, partner, nullptr, days, phrase, Sentence::None, nullptr};
}

constexpr DefectKind With(int kind, const char *box, const char *partner, int days, const char *phrase)
{
    return {std::uint8_t(kind), box, Gives::With, partner, nullptr, days, phrase, Sentence::None, nullptr};
}

// Given when the field's text equals `text` exactly, e.g. ComboBox141 reading "2" gives kind 79
// and no other of 78 to 80.
constexpr DefectKind Choice(int kind, const char *field, const char *text, int days, const char *phrase)
{
    return {std::uint8_t(kind), field, Gives::TextIs, nullptr, text, days, phrase, Sentence::None, nullptr};
}

// A measured value: the field's text and the ending complete the phrase.
struct Plausibly {
    // Both ends are inclusive, as Plausible compares with >= and <=.
    int least, most;
};
// The ending goes into the text slot, and any non-empty text in the field gives the row; the range
// is passed only here, so HasRange decides for other rows by the least and most they are left
// with.
constexpr DefectKind Reading(int kind, const char *field, const char *ending, int days, const char *phrase,
                             Plausibly values)
{
    return {std::uint8_t(kind), field, Gives::Filled, nullptr, ending, days, phrase, Sentence::None, nullptr,
            values.least, values.most};
}

// Free rows carry kind 0 and no phrase: the sentence is built from the Sentence value and the
// controls named, space-separated, in `reads`, which ChecklistControls also collects.
constexpr DefectKind Free(Sentence sentence, const char *control, Gives gives, int days, const char *reads)
{
    return {0, control, gives, nullptr, nullptr, days, nullptr, sentence, reads};
}

// A phrase that acts may hold although no tick gives it any more.
constexpr DefectKind Unticked(int kind, const char *phrase)
{
    // With no control, GivenBy always returns false and FindChecklist gives None, so the row only
    // keeps the kind's phrase readable in acts; its days are -1.
    return {std::uint8_t(kind), nullptr, Gives::Ticked, nullptr, nullptr, -1, phrase, Sentence::None, nullptr};
}

// Endings completing a Reading phrase after the field's text: a gauge ends with a full stop, a
// level with millimetres.
constexpr const char *Gauge = ".";
constexpr const char *Level = " мм.";

// What a reading plausibly is. A switch's gauge is the track width itself,
// 1520 mm and its narrowings and widenings; a level is the deviation, a few
// millimetres. The track sheet prints «Шаблон: 15» before its gauge field, so
// only the millimetres after 1500 are typed there.
constexpr Plausibly SwitchGauge{1500, 1560};
// The track field holds only the millimetres after 1500: a track width of 1520 mm is typed as 20,
// inside 0 to 99.
constexpr Plausibly TrackGauge{0, 99};
constexpr Plausibly LevelDeviation{0, 50};

// Kind numbers do not follow row order: 54 to 57 sit after 6 and 38 before 15, because rows stand
// in the order their lines appear in the act. Several Free rows share kind 0.
const DefectKind Kinds[] = {
    // The switch checklist.
    Box(1, "CheckBox131", 21, "{GroupBox13} {CheckBox131} по износу"),
    Unless(2, "CheckBox134", "CheckBox133", 30, "{GroupBox13} {CheckBox134} {Label13} по износу"),
    Unless(3, "CheckBox135", "CheckBox133", 30, "{GroupBox13} {CheckBox135} {Label13} по износу"),
    With(4, "CheckBox134", "CheckBox133", 30, "{GroupBox13} {CheckBox134} {Label13} {CheckBox133} по износу"),
    With(5, "CheckBox135", "CheckBox133", 30, "{GroupBox13} {CheckBox135} {Label13} {CheckBox133} по износу"),
    Unticked(6, "{GroupBox13} {Label14}"),
    Box(54, "CheckBox132", 14, "{GroupBox13} {Label14}{block:1}"),
    Box(55, "CheckBox136", 14, "{GroupBox13} {Label14}{block:2}"),
    Box(56, "CheckBox137", 14, "{GroupBox13} {Label14}{block:3}"),
    Box(57, "CheckBox138", 14, "{GroupBox13} {Label14}{block:4}"),
    Box(7, "CheckBox128", 14, "{GroupBox13} {CheckBox128}"),
    Box(8, "CheckBox129", 3, "{GroupBox13} {CheckBox129} {Label125}"),
    Box(9, "CheckBox1210", 3, "{GroupBox13} {CheckBox1210} {Label125}"),

    Box(10, "CheckBox111", 5, "{GroupBox11} {CheckBox111}"),
    Box(11, "CheckBox115", 5, "{GroupBox11} {Label113} {CheckBox115} {Label111}"),
    Box(12, "CheckBox116", 5, "{GroupBox11} {Label113} {CheckBox116} {Label111}"),
    Box(13, "CheckBox112", 5, "{GroupBox11} {Label114} {CheckBox112} {Label111}"),
    Box(14, "CheckBox113", 5, "{GroupBox11} {Label114} {CheckBox113} {Label111}"),

    With(38, "CheckBox126", "CheckBox127", 5, "{GroupBox12} накат в корнях обоих остряков"),
    Unless(15, "CheckBox126", "CheckBox127", 5, "{GroupBox12} {Label124} {CheckBox126} {Label123}"),
    Unless(16, "CheckBox127", "CheckBox126", 5, "{GroupBox12} {Label124} {CheckBox127} {Label123}"),
    Box(17, "CheckBox122", 3, "{GroupBox12} {CheckBox122}"),
    Box(18, "CheckBox123", 14, "{GroupBox12} {CheckBox123} по строганной части"),
    Box(39, "CheckBox1233", 7, "{GroupBox12} {CheckBox1233}"),
    Unless(19, "CheckBox124", "CheckBox125", 7, "{GroupBox12} {Label121} {CheckBox124} {Label122}"),
    Unless(20, "CheckBox125", "CheckBox124", 7, "{GroupBox12} {Label121} {CheckBox125} {Label122}"),
    With(21, "CheckBox124", "CheckBox125", 7, "{GroupBox12} {Label121} обоих остряков"),

    // The verb is the check box's own lower-case caption.
    Box(22, "CheckBox144", 3, "{CheckBox144} негодный болт {Label143}"),
    Box(23, "CheckBox146", 3, "{CheckBox144} негодный болт {Label144}"),
    Box(24, "CheckBox1411", 3, "{CheckBox144} негодный болт {Label145}"),
    Box(25, "CheckBox148", 3, "{CheckBox144} негодный болт в корне правого {Label112}"),
    Box(26, "CheckBox1414", 3, "{CheckBox144} негодный болт в корне левого {Label112}"),
    Box(27, "CheckBox145", 5, "{CheckBox145} типовой болт в крестовине"),
    Box(28, "CheckBox147", 5, "{CheckBox145} типовой болт в правом контррельсе"),
    Box(29, "CheckBox1412", 5, "{CheckBox145} типовой болт в левом контррельсе"),
    Box(30, "CheckBox149", 5, "{CheckBox145} типовой болт в корне правого {Label112}"),
    Box(31, "CheckBox1415", 5, "{CheckBox145} типовой болт в корне левого {Label112}"),
    Choice(78, "ComboBox141", "1", 1, "{GroupBox27} болт в первой {Label141}"),
    Choice(79, "ComboBox141", "2", 1, "{GroupBox27} болт во второй {Label141}"),
    Choice(80, "ComboBox141", "3", 1, "{GroupBox27} болт в третьей {Label141}"),

    Box(32, "CheckBox222", 14, "Отрегулировать зазор в правом стыку рамы"),
    Box(33, "CheckBox223", 14, "Отрегулировать зазор в левом стыку рамы"),
    Box(34, "CheckBox225", 7, "Отрегулировать зазор в корне правого остряка"),
    Box(35, "CheckBox226", 7, "Отрегулировать зазор в корне левого остряка"),
    Box(36, "CheckBox228", 7, "Отрегулировать зазор правого полярного изостыка"),
    Box(37, "CheckBox229", 7, "Отрегулировать зазор левого полярного изостыка"),
    Box(40, "CheckBox2214", 14, "Отрегулировать зазор {CheckBox2214} направлению {Label225}"),
    // Two blanks after "зазор": acts have always read so.
    Box(41, "CheckBox2215", 14, "Отрегулировать зазор  по боковому направлению {Label225}"),

    Box(42, "CheckBox204", 2, "В хвосте крестовины по боковому направлению {CheckBox204} {GroupBox20:lower}"),
    Box(43, "CheckBox205", 2, "В хвосте крестовины по боковому направлению {CheckBox205} {GroupBox20:lower}"),
    Box(44, "CheckBox2011", 2, "В хвосте крестовины по прямому направлению {CheckBox2011} {GroupBox20:lower}"),
    Box(45, "CheckBox2012", 2, "В хвосте крестовины по прямому направлению {CheckBox2012} {GroupBox20:lower}"),
    Box(46, "CheckBox206", 2, "В правом корне {Label111} {CheckBox206} {GroupBox20:lower}"),
    Box(47, "CheckBox207", 2, "В правом корне {Label111} {CheckBox207} {GroupBox20:lower}"),
    Box(48, "CheckBox2014", 2, "В левом корне {Label111} {CheckBox2014} {GroupBox20:lower}"),
    Box(49, "CheckBox2015", 2, "В левом корне {Label111} {CheckBox2015} {GroupBox20:lower}"),
    Box(50, "CheckBox2017", 2, "В правом стыке рамы {CheckBox2017} {GroupBox20:lower}"),
    Box(51, "CheckBox2018", 2, "В правом стыке рамы {CheckBox2018} {GroupBox20:lower}"),
    Box(52, "CheckBox208", 2, "В левом стыке рамы {CheckBox208} {GroupBox20:lower}"),
    Box(53, "CheckBox209", 2, "В левом стыке рамы {CheckBox209} {GroupBox20:lower}"),

    Box(58, "CheckBox241", 5, "{GroupBox24} {Label241}{block:1}"),
    Box(59, "CheckBox242", 5, "{GroupBox24} {Label241}{block:2}"),
    Box(60, "CheckBox243", 5, "{GroupBox24} {Label241}{block:3}"),
    Box(61, "CheckBox244", 5, "{GroupBox24} {Label241}{block:4}"),
    Box(62, "CheckBox251", 5, "{GroupBox24} {Label242}{block:1}"),
    Box(63, "CheckBox252", 5, "{GroupBox24} {Label242}{block:2}"),
    Box(64, "CheckBox253", 5, "{GroupBox24} {Label242}{block:3}"),
    Box(65, "CheckBox254", 5, "{GroupBox24} {Label242}{block:4}"),
    Box(66, "CheckBox261", 30, "{GroupBox24} {Label243}{block:1}"),
    Box(67, "CheckBox262", 30, "{GroupBox24} {Label243}{block:2}"),
    Box(68, "CheckBox263", 30, "{GroupBox24} {Label243}{block:3}"),
    Box(69, "CheckBox264", 30, "{GroupBox24} {Label243}{block:4}"),
    Box(70, "CheckBox271", 3, "{GroupBox27} {Label271}{block:1}"),
    Box(71, "CheckBox272", 3, "{GroupBox27} {Label271}{block:2}"),
    Box(72, "CheckBox273", 3, "{GroupBox27} {Label271}{block:3}"),
    Box(73, "CheckBox274", 3, "{GroupBox27} {Label271}{block:4}"),
    Box(74, "CheckBox281", 3, "{GroupBox27} {Label272}{block:1}"),
    Box(75, "CheckBox282", 3, "{GroupBox27} {Label272}{block:2}"),
    Box(76, "CheckBox283", 3, "{GroupBox27} {Label272}{block:3}"),
    Box(77, "CheckBox284", 3, "{GroupBox27} {Label272}{block:4}"),
    Box(81, "CheckBox270", 5, "{CheckBox270}"),

    Reading(82, "Edit231", Gauge, 5, "{Label231:capital} Ш-", SwitchGauge),
    Reading(83, "Edit233", Gauge, 5, "{Label232:capital} Ш-", SwitchGauge),
    Reading(84, "Edit235", Gauge, 5, "{Label233:capital} Ш-", SwitchGauge),
    Reading(85, "Edit237", Gauge, 5, "{Label234:capital} Ш-", SwitchGauge),
    Reading(86, "Edit239", Gauge, 5, "{Label235:capital} Ш-", SwitchGauge),
    Reading(87, "Edit232", Level, 10, "Уровень {Label231} - ", LevelDeviation),
    Reading(88, "Edit234", Level, 10, "Уровень {Label232} - ", LevelDeviation),
    Reading(89, "Edit236", Level, 10, "Уровень {Label233} - ", LevelDeviation),
    Reading(90, "Edit238", Level, 10, "Уровень {Label234} - ", LevelDeviation),
    Reading(91, "Edit2310", Level, 10, "Уровень {Label235} - ", LevelDeviation),

    // The plain-track checklist.
    Unless(94, "CheckBox71", "CheckBox72", 7, "{Label71} {CheckBox71}"),
    Unless(95, "CheckBox72", "CheckBox71", 7, "{Label71} {CheckBox72}"),
    With(96, "CheckBox71", "CheckBox72", 7, "{Label71} {CheckBox71} и {CheckBox72}"),
    Free(Sentence::RoadSigns, "CheckBox73", Gives::Ticked, 30, "ComboBox71"),
    Free(Sentence::Slabs, "CheckBox76", Gives::Ticked, 14, "RadioBox71 RadioBox72 CheckBox78 CheckBox79"),
    Free(Sentence::GuardRails, "CheckBox77", Gives::Ticked, 14, "RadioBox71 RadioBox72"),
    Reading(92, "Edit12", Gauge, 5, "Ш-", TrackGauge),
    Reading(93, "Edit13", Level, 5, "{Label333} ", LevelDeviation),
    Box(97, "CheckBox300", 21, "{GroupBox30} {CheckBox300}"),
    Box(98, "CheckBox301", 21, "{GroupBox30} {CheckBox301}"),
    Box(99, "CheckBox302", 21, "{GroupBox30} {CheckBox302}"),
    Box(100, "CheckBox303", 21, "{GroupBox30} {CheckBox303}"),
    Box(101, "CheckBox310", 30, "{GroupBox31} {CheckBox310}"),
    Free(Sentence::TiePlates, "CheckBox311", Gives::Ticked, 5, "Edit311"),
    Box(102, "CheckBox312", 30, "{GroupBox31} {CheckBox312}"),
    Box(103, "CheckBox320", 14, "{GroupBox32} {CheckBox320} {Label321}"),
    Box(104, "CheckBox321", 14, "{GroupBox32} {CheckBox321} {Label321}"),
    Box(105, "CheckBox313", 3, "Заменить {CheckBox313}"),
    Box(106, "CheckBox171", 60, "{GroupBox17} {CheckBox171}"),
    Box(107, "CheckBox172", 60, "{GroupBox17} {CheckBox172}"),
    Box(108, "CheckBox340", 5, "{GroupBox34} {CheckBox340}"),
    Box(109, "CheckBox341", 5, "{GroupBox34} {CheckBox341}"),
    Box(110, "CheckBox342", 30, "{GroupBox34} {CheckBox342}"),
    Free(Sentence::SleeperCluster, "ComboBox341", Gives::Filled, 11, nullptr),
    Box(111, "CheckBox330", 5, "{GroupBox33} {CheckBox330}"),
    Box(114, "CheckBox333", 5, "{GroupBox33} {CheckBox333} {Label330}"),
    Box(115, "CheckBox334", 5, "{GroupBox33} {CheckBox334} {Label330}"),
    Box(116, "CheckBox335", 5, "{GroupBox33} {CheckBox335} {Label330}"),
    Box(112, "CheckBox331", 14, "{GroupBox33} {CheckBox331}"),
    Box(113, "CheckBox332", 14, "{CheckBox332}"),
    Box(117, "CheckBox322", 1, "{GroupBox32} {CheckBox322} {Label321}"),
    Box(118, "CheckBox173", 7, "{GroupBox17} {CheckBox173}"),
    Box(119, "CheckBox35", 7, "{GroupBox35} {CheckBox35}"),
    Box(120, "CheckBox36", 7, "{GroupBox35} не работающие {CheckBox36}"),
    Box(121, "CheckBox399", 30, "{CheckBox399}"),
};

// Walks from the named control up through each parent found by FindControl; the first ancestor
// GroupBox_Str gives Switch and GroupBox_Put gives Track. A null control, an unknown name or a
// chain with neither gives None.
Checklist FindChecklist(const char *control)
{
    for (const ControlSpec *c = control ? FindControl(QString::fromLatin1(control)) : nullptr; c;
         c = c->parent ? FindControl(QString::fromLatin1(c->parent)) : nullptr) {
        if (QLatin1String(c->name) == QLatin1String("GroupBox_Str"))
            return Checklist::Switch;
        if (QLatin1String(c->name) == QLatin1String("GroupBox_Put"))
            return Checklist::Track;
    }
    return Checklist::None;
}

} // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const DefectKind> DefectKinds()
{
    return Kinds;
}

// The cache is filled once, on first call, in table order, so a row's index in Kinds is its index
// in `lists`.
Checklist ChecklistOf(const DefectKind &row)
{
    // Asked for every row on every press: the form table is walked once.
    static const std::vector<Checklist> lists = [] {
        std::vector<Checklist> out;
        for (const DefectKind &k : Kinds)
            out.push_back(FindChecklist(k.control));
        return out;
    }();
    // std::less gives a total order even for pointers outside Kinds, where the plain < would be
    // unspecified; a row that is not an element of Kinds, such as a copy, falls back to walking
    // the form table.
    const std::less<const DefectKind *> before;
    if (!before(&row, std::begin(Kinds)) && before(&row, std::end(Kinds)))
        return lists[std::size_t(&row - std::begin(Kinds))];
    return FindChecklist(row.control);
}

// The Gives value picks the test against the form; a row without a control, such as an Unticked
// row, is never given.
bool GivenBy(const DefectKind &row, const Form &form)
{
    if (!row.control)
        return false;
    const QString control = QString::fromLatin1(row.control);
    switch (row.gives) {
    case Gives::Ticked:
        return form.ticked(control);
    case Gives::Unless:
        return form.ticked(control) && !form.ticked(QString::fromLatin1(row.partner));
    case Gives::With:
        return form.ticked(control) && form.ticked(QString::fromLatin1(row.partner));
    case Gives::TextIs:
        // The stored text is decoded as UTF-8 and must match the control's text exactly, including
        // spacing.
        return form.text(control) == QString::fromUtf8(row.text);
    case Gives::Filled:
        return !form.text(control).isEmpty();
    }
    return false;
}

// Rows without a range are expected to hold least greater than most.
bool HasRange(const DefectKind &row) { return row.least <= row.most; }

// A row without a range accepts any text, even an empty one. A comma is read as a decimal point:
// "1,5" gives 1.5, within LevelDeviation; "1600" fails SwitchGauge; "15 мм" is no number and is
// refused.
bool Plausible(const DefectKind &row, const QString &value)
{
    if (!HasRange(row))
        return true;
    // «1,5» as «1.5»; a value that is no number at all is no reading.
    QString number = value.trimmed();
    number.replace(u',', u'.');
    bool ok = false;
    const double v = number.toDouble(&ok);
    return ok && v >= row.least && v <= row.most;
}

// Collects each distinct control name the list's rows use, in table order: the control, the
// partner and every name in `reads`. Names shared by several rows, such as RadioBox71 in two Free
// rows, appear once; null names are skipped.
QStringList ChecklistControls(Checklist list)
{
    QStringList out;
    const auto add = [&out](const char *name) {
        if (name && !out.contains(QLatin1String(name)))
            out << QString::fromLatin1(name);
    };
    for (const DefectKind &row : Kinds) {
        if (ChecklistOf(row) != list)
            continue;
        add(row.control);
        add(row.partner);
        if (row.reads)
            for (const QString &name : QString::fromLatin1(row.reads).split(u' ', Qt::SkipEmptyParts))
                if (!out.contains(name))
                    out << name;
    }
    return out;
}

} // namespace kv
