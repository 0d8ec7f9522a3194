// The analysis commands of the "  Работа  " menu over the form: the act in
// work is saved, every act of the acts folder (or its whole tree) is read into
// one merged list, worked-out acts are archived one by one, the counts are
// shown, and the report is built and opened as a new, untitled document.
// Given `report`, a command that built its document leaves a copy there (the
// window prints it on request).
#pragma once

#include "analysis/reports.h"
#include "analysis/scan.h"
#include "form/form.h"
#include "model/clock.h"
#include "model/defects.h"
#include "word/office.h"
#include "word/session.h"

#include <QDate>

#include <optional>

namespace kv {

// "  Анализ актов": the folder scan with its archiving and counts; the merged
// list goes into the session, marked so that nothing saves it. What could not
// be read is told in one notice, then "АКТ …  отработан." for each act that
// moved, the earlier files kept under new names, and what could not be moved.
// Nothing when the act in work could not be saved or the acts folder is missing.
std::optional<ScanResult> Anal_KMOClick(Form &form, Session &s, const QDate &today);

// "  Вывести с истекшим сроком" and "  Вывести выполненные не в срок".
void DeadlineReportClick(Form &form, Session &s, Progress &progress, const QDate &today, DeadlineReportMode mode,
                         const word::Office &office = word::Office(), std::optional<word::Document> *report = nullptr);
// "  Вывести анализ акта".
// `pictures` makes the pictures below its table (the window's charts).
void V_AnalKMOClick(Form &form, Session &s, Progress &progress, const QDate &today,
                    const word::Office &office = word::Office(), std::optional<word::Document> *report = nullptr,
                    const ReportPictures &pictures = {});
// "  Поиск повторений": the tree scan, the repetition list, and the list
// emptied at the end. Returns the status-bar text.
QString Pois_PovtrClick(Form &form, Session &s, Progress &progress, const QDate &today,
                        const word::Office &office = word::Office(), std::optional<word::Document> *report = nullptr);

} // namespace kv
