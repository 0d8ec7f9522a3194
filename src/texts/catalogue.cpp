#include "catalogue.h"

#include "form/defectkinds.h"
#include "form/formtable.h"
#include "model/dates.h"
#include "model/text.h"

#include <algorithm>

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

namespace {

// One piece in braces: a caption by its control's name, lower-cased or with a
// capital, or a block's words. Anything else is asked for as a name, so that a
// slip reads as an unknown control rather than as text.
QString Piece(QStringView piece, const std::function<QString(QStringView)> &caption)
{
    const qsizetype colon = piece.indexOf(u':');
    if (colon < 0)
        return caption(piece);
    const QStringView name = piece.left(colon), how = piece.mid(colon + 1);
    if (name == u"block") {
        bool ok = false;
        const int block = how.toInt(&ok);
        if (ok && block >= 1 && block <= int(BlockNames().size()))
            return BlockNames()[std::size_t(block - 1)];
    } else if (how == u"lower") {
        return caption(name).toLower();
    } else if (how == u"capital") {
        return CapitalizeFirstLetter(caption(name));
    }
    return caption(piece);
}

QString ComposePhrase(const QString &phrase, const std::function<QString(QStringView)> &caption)
{
    QString out;
    const QStringView all(phrase);
    qsizetype at = 0;
    while (at < all.size()) {
        const qsizetype open = all.indexOf(u'{', at);
        if (open < 0) {
            out += all.mid(at);
            break;
        }
        out += all.mid(at, open - at);
        qsizetype close = all.indexOf(u'}', open);
        if (close < 0)
            close = all.size();
        out += Piece(all.mid(open + 1, close - open - 1), caption);
        at = close + 1;
    }
    return out;
}

} // namespace

PhraseCatalogue BuildPhraseCatalogue(const std::function<QString(QStringView)> &caption)
{
    std::size_t count = 0;
    for (const DefectKind &row : DefectKinds())
        if (row.phrase)
            count = std::max<std::size_t>(count, row.kind);
    PhraseCatalogue p(count);
    for (const DefectKind &row : DefectKinds()) {
        if (!row.phrase || row.kind == 0)
            continue;
        QString phrase = ComposePhrase(QString::fromUtf8(row.phrase), caption);
        // Sentences get their capital and full stop; a phrase that a value
        // completes stays as composed.
        if (row.gives != Gives::Filled)
            phrase = CapitalizeFirstLetter(phrase) + u'.';
        p[row.kind - 1u] = std::move(phrase);
    }
    return p;
}

const PhraseCatalogue &Phrases()
{
    static const PhraseCatalogue catalogue = BuildPhraseCatalogue(&Caption);
    return catalogue;
}

QString Phrase(int kind)
{
    if (kind < 1 || std::size_t(kind) > Phrases().size())
        return {};
    return Phrases()[static_cast<std::size_t>(kind - 1)];
}

QString DefectText(const DefectRecord &r)
{
    const unsigned kind = r.Kind;
    QString tail;
    if (kind == 0)
        tail = r.Detail;
    else if (kind <= Phrases().size())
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
