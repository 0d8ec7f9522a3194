/*
 * Puts an analysis scan's results on the dispatcher panel: count lines in six labels and the title
 * in Label157, then disables the number entry and its date, empties the header fields and sets the
 * inspection date to today.
 */
#include "afteranalysis.h"

#include "model/dates.h"

namespace kv {

void ShowAnalysisStatistics(Form &form, const ActStatistics &counts)
{
    const auto lines = StatisticsLines(counts);
    const char16_t *labels[] = {u"Label150", u"Label151", u"Label152", u"Label153", u"Label154", u"Label155"};
    // Each line takes the label at its own index, so lines may hold at most six.
    for (std::size_t i = 0; i < lines.size(); ++i)
        form.setCaption(labels[i], lines[i]);
    form.setCaption(u"Label157", QStringLiteral("Анализ актов"));
}

void ResetAfterAnalysis(Form &form, const QDate &today)
{
    form.setEnabled(u"Edit155", false);
    form.setEnabled(u"Label156", false);
    form.setEnabled(u"DateEdit155", false);
    form.setEnabled(u"Label158", false);
    // Emptying the section runs its look-up, which empties the stations.
    for (const char16_t *name : {u"ComboBoxNO", u"ComboBox2", u"Edit6", u"Edit4", u"Edit5", u"ComboBox7", u"Edit7",
                                 u"ComboBox8", u"Edit8"})
        form.setText(name, QString());
    form.setText(u"DateEdit1", FormatDate(today));
}

} // namespace kv
