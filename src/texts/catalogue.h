// The defect phrases, composed once from the form's captions as the table of
// defect kinds writes them, and the rule by which a record reads as a sentence.
#pragma once

#include "model/defects.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <array>
#include <functional>
#include <vector>

namespace kv {

// Entry k-1 is the phrase of Kind k; Kinds 1..121, each with its phrase.
using PhraseCatalogue = std::vector<QString>;

// Composes every kind's phrase from the captions the function gives for control
// names, including the finishing pass (capital letter and full stop for sentences).
PhraseCatalogue BuildPhraseCatalogue(const std::function<QString(QStringView)> &caption);

// The catalogue of this program, built once from the form table.
const PhraseCatalogue &Phrases();

// The phrase of a Kind of the catalogue; an empty text for any other Kind.
QString Phrase(int kind);

// Place + " - " + the phrase and/or Detail by Kind. A Kind past the catalogue can
// only come from a damaged file; it reads as an unknown defect with its code.
QString DefectText(const DefectRecord &r);

// " в рамном блоке", " в среднем блоке", " в крестовинном блоке", " в закрестовинном блоке".
const std::array<QString, 4> &BlockNames();
// "января" ... "декабря".
const std::array<QString, 12> &GenitiveMonthNames();
// "понедельник" ... "воскресенье", Monday first.
const std::array<QString, 7> &WeekdayNames();

// The status bar's clock: " Сегодня  пятница  05.03.2012 г.  14:03:07".
QString ClockText(const QDateTime &now);

} // namespace kv
