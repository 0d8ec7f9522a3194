#include "fieldrules.h"

#include "model/defects.h"
#include "model/storage.h"

#include <algorithm>

namespace kv {

namespace {

// The composed place adds at most " путь" or " (999 км 999-999 пк)" to what
// is typed, and must stay within the record's 150 characters.
constexpr qsizetype kPlaceTyped = Cap::Place - 25;
// A count or picket: up to three digits (the counts run to 255).
constexpr qsizetype kNumber = 3;
// The readings are stored with their ending ("." or " мм.").
constexpr qsizetype kGauge = Cap::Detail - 1;
constexpr qsizetype kLevel = Cap::Detail - 4;
// "Установить дорожные знак(и) " comes before the sign's number.
constexpr qsizetype kRoadSign = Cap::Detail - 28;

const FieldRule kRules[] = {
    {u"Edit1", u"Место", kPlaceTyped, false, false},
    // Two characters: the records keep no more, and "ПД-" + section is the responsible.
    {u"ComboBoxNO", u"Номер околотка", Cap::Section, false, true},
    {u"ComboBox2", u"Станция/перегон", Cap::Station, false, false},
    {u"Edit6", u"ФИО ПД", Cap::MasterName, false, false},
    {u"Edit4", u"Председатель комиссии", Cap::HeaderText, false, false},
    {u"Edit5", u"Должность председателя", Cap::HeaderText, false, false},
    {u"ComboBox7", u"Член комиссии", Cap::MemberName, false, false},
    {u"Edit7", u"Должность члена комиссии", Cap::MemberTitle, false, false},
    {u"ComboBox8", u"Член комиссии", Cap::MemberName, false, false},
    {u"Edit8", u"Должность члена комиссии", Cap::MemberTitle, false, false},
    {u"ComboBox4", u"Пикет", kNumber, true, false},
    {u"ComboBox41", u"Последний пикет", kNumber, true, false},
    {u"ComboBox17", u"Ответственный", Cap::ResponsibleName, false, false},
    {u"ComboBox_Dop", u"Дополнительный недостаток", Cap::Detail, false, false},
    {u"Edit311", u"Число сломанных подкладок", kNumber, true, false},
    {u"ComboBox341", u"Число шпал в кусте", kNumber, true, false},
    {u"ComboBox71", u"Дорожные знаки", kRoadSign, false, false},
    {u"Edit231", u"Шаблон", kGauge, false, false},
    {u"Edit233", u"Шаблон", kGauge, false, false},
    {u"Edit235", u"Шаблон", kGauge, false, false},
    {u"Edit237", u"Шаблон", kGauge, false, false},
    {u"Edit239", u"Шаблон", kGauge, false, false},
    {u"Edit12", u"Шаблон", kGauge, false, false},
    {u"Edit232", u"Уровень", kLevel, false, false},
    {u"Edit234", u"Уровень", kLevel, false, false},
    {u"Edit236", u"Уровень", kLevel, false, false},
    {u"Edit238", u"Уровень", kLevel, false, false},
    {u"Edit2310", u"Уровень", kLevel, false, false},
    {u"Edit13", u"Уровень", kLevel, false, false},
};

Failure Refused(const FieldRule &rule, const QString &why)
{
    return Failure{Operation::TypeField, {}, Cause::BadName,
                   QStringLiteral("Поле «%1» %2").arg(QString::fromUtf16(rule.Label), why)};
}

// "не более 1 знака", "не более 2 знаков", "не более 21 знака".
QString Characters(qsizetype n)
{
    return n % 10 == 1 && n % 100 != 11 ? QStringLiteral("знака") : QStringLiteral("знаков");
}

} // namespace

const FieldRule *FindFieldRule(QStringView control)
{
    for (const FieldRule &r : kRules)
        if (QStringView(r.Control) == control)
            return &r;
    return nullptr;
}

Problem TypedTextFault(QStringView control, const QString &text)
{
    const FieldRule *rule = FindFieldRule(control);
    if (!rule || text.isEmpty())
        return std::nullopt;
    if (rule->Digits && !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return Refused(*rule, QStringLiteral("принимает только цифры"));
    if (rule->FileName) {
        // The same check and words as at save; a fixed valid date leaves the section alone in question.
        const ActNameResult name = ActBaseName(text, QStringLiteral("01.01.2000"));
        if (name.Fault)
            return name.Fault;
    }
    if (rule->Capacity > 0 && text.size() > rule->Capacity)
        return Refused(*rule, QStringLiteral("вмещает не более %1 %2").arg(rule->Capacity).arg(Characters(rule->Capacity)));
    return std::nullopt;
}

} // namespace kv
