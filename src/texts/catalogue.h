// The 121 defect phrases, composed once from the form's captions, and the
// rule by which a record reads as a sentence.
#pragma once

#include "model/defects.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <array>
#include <functional>

namespace kv {

// Entry k-1 is the phrase of Kind k.
using PhraseCatalogue = std::array<QString, PhraseCount>;

// Composes all phrases from the captions the function gives for control names,
// including the finishing pass (capital letter and full stop for sentences).
PhraseCatalogue BuildPhraseCatalogue(const std::function<QString(QStringView)> &caption);

// The catalogue of this program, built once from the form table.
const PhraseCatalogue &Phrases();

// The phrase of a Kind 1..121; an empty text for any other Kind.
QString Phrase(int kind);

// Place + " - " + the phrase and/or Detail by Kind. A Kind above 121 can only
// come from a damaged file; it reads as an unknown defect with its code.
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
