/*
 * Parses the dispatcher's typed numbers and marks the named records done today, then writes
 * numbers back as compact ranges for the status bar. ApplyNumberEntry walks the text item by item
 * through ReadNumber, which moves a shared cursor past the digits and the one character after
 * them. A stop records where the bad item began and the rest of the text. NumberRanges feeds the
 * stop text here and the undo status.
 */
#include "numberentry.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace kv {

namespace {

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The longest run of digits from `at`, and the one character that ends it,
// consumed. Returns 0 for an empty run or one beyond a signed 32-bit number.
qint64 ReadNumber(QStringView text, qsizetype &at, QChar *stop, bool *hasStop)
{
    qint64 value = 0;
    bool overflow = false;
    const qsizetype start = at;
    while (at < text.size() && IsDigit(text[at])) {
        value = value * 10 + (text[at].unicode() - u'0');
        // Past the 32-bit limit the value resets to 0, but the flag keeps the whole run bad, so
        // "99999999999" yields 0.
        if (value > std::numeric_limits<std::int32_t>::max()) {
            overflow = true;
            value = 0;
        }
        ++at;
    }
    *hasStop = at < text.size();
    *stop = *hasStop ? text[at] : QChar();
    if (*hasStop)
        ++at;
    // A run with no digits also gives 0, so an item starting with a letter stops as BadItem at its
    // start.
    return overflow || at == start ? 0 : value;
}

} // namespace

NumberEntryOutcome ApplyNumberEntry(DefectList &list, QStringView text, Day today)
{
    NumberEntryOutcome out;
    const auto count = qint64(list.size());
    auto mark = [&](qint64 k) {
        DefectRecord &r = list[std::size_t(k - 1)];
        ++out.Named;
        out.Numbers.push_back(int(k));
        if (r.DoneDate == 0) {
            r.DoneDate = today;
            ++out.Marked;
        }
    };
    auto stop = [&](NumberEntryOutcome::Stop why, qsizetype from) {
        out.Stopped = why;
        out.Position = from;
        out.Item = text.mid(from).toString();
        return out;
    };

    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype item = at;
        QChar sep;
        bool hasSep = false;
        const qint64 n = ReadNumber(text, at, &sep, &hasSep);
        if (n == 0)
            return stop(NumberEntryOutcome::Stop::BadItem, item);
        if (n > count)
            return stop(NumberEntryOutcome::Stop::TooLarge, item);
        // A separator that is the text's last character still marks the number: "5x" at the end
        // marks 5, while "5x7" skips 5 and reads 7.
        const bool last = hasSep && at == text.size();
        if (!hasSep || last || sep == u',' || sep == u'.' || sep == u' ')
            mark(n);
        if (hasSep && sep == u'-') {
            QChar ignored;
            bool any = false;
            // The character after the second number is consumed and ignored, so "3-5x7" marks 3
            // through 5 and then reads 7.
            const qint64 m = ReadNumber(text, at, &ignored, &any);
            if (m == 0)
                return stop(NumberEntryOutcome::Stop::BadItem, item);
            if (m > count)
                return stop(NumberEntryOutcome::Stop::TooLarge, item);
            // A backwards range such as "5-3" marks nothing and is not an error. A number already
            // done still counts in Named and Numbers.
            for (qint64 k = n; k <= m; ++k)
                mark(k);
        }
    }
    return out;
}

QString NumberRanges(std::vector<int> numbers)
{
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    QStringList parts;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        parts << (j == i ? QString::number(numbers[i])
                         : QString::number(numbers[i]) + QChar(0x2013) + QString::number(numbers[j]));
        i = j + 1;
    }
    // {7,3,5,6,5} sorts and dedups to 3,5,6,7 and reads "№3, 5–7".
    return parts.isEmpty() ? QString() : u'№' + parts.join(QStringLiteral(", "));
}

QString NumberEntryStopText(const NumberEntryOutcome &o)
{
    // Only a malformed item gets text here; None and TooLarge give an empty string.
    if (o.Stopped != NumberEntryOutcome::Stop::BadItem)
        return {};
    const QString marked = o.Numbers.empty() ? QStringLiteral("ничего не отмечено")
                                             : QStringLiteral("отмечены ") + NumberRanges(o.Numbers);
    return QStringLiteral("Ввод номеров остановлен на «%1»: это не номер пункта; %2. "
                          "Исправьте выделенное и нажмите «Далее».")
        .arg(o.Item, marked);
}

} // namespace kv
