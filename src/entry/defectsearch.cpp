#include "entry/defectsearch.h"

#include "entry/compose.h"
#include "entry/draftform.h"
#include "entry/entryrules.h"
#include "form/formtable.h"
#include "texts/catalogue.h"

#include <QLatin1String>
#include <QRegularExpression>

#include <algorithm>

namespace kv {

namespace {

QString Name(const char *name) { return name ? QString::fromLatin1(name) : QString(); }

bool IsField(ControlKind k)
{
    return k == ControlKind::Edit || k == ControlKind::ComboBox || k == ControlKind::SortedComboBox;
}

bool SameParent(const ControlSpec &a, const ControlSpec &b)
{
    return a.parent && b.parent && QLatin1String(a.parent) == QLatin1String(b.parent);
}

// What the sheet calls a field: its fixed items («3–8»), or the caption just
// left of it on its row («Ур -» reads «Ур»).
QString FieldCaption(const ControlSpec &field)
{
    if (const QStringList items = Items(field); !items.isEmpty())
        return items.size() <= 3 ? items.join(QStringLiteral(", ")) : items.first() + u'–' + items.last();
    const ControlSpec *left = nullptr;
    for (const ControlSpec &c : FormControls()) {
        const bool captioned = c.kind == ControlKind::Label || c.kind == ControlKind::CheckBox
                               || c.kind == ControlKind::RadioBox;
        if (captioned && c.caption && *c.caption && SameParent(c, field) && c.x < field.x
            && std::abs(TextLine(c) - TextLine(field)) <= 3 && (!left || c.x > left->x))
            left = &c;
    }
    QString caption = left ? QString::fromUtf8(left->caption).simplified() : QString();
    // «Шаблон: 15» names the field «Шаблон»: what follows the colon is printed on the sheet, not typed.
    if (const qsizetype colon = caption.indexOf(u':'); colon > 0)
        caption.truncate(colon);
    while (caption.endsWith(u'-') || caption.endsWith(u':') || caption.endsWith(u' '))
        caption.chop(1);
    return caption;
}

// A group titled by its columns («Шаблон / Уровень» over the gauge and the
// level fields): the part over the field, or nothing when the columns are not
// the title's parts.
QString ColumnTitle(const ControlSpec &field)
{
    const ControlSpec *group = field.parent ? FindControl(Name(field.parent)) : nullptr;
    if (!group || !group->caption)
        return {};
    const QStringList parts = QString::fromUtf8(group->caption).split(u'/', Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return {};
    std::vector<int> columns;
    for (const DefectKind &row : DefectKinds()) {
        const ControlSpec *c = row.gives == Gives::Filled && row.control ? FindControl(Name(row.control)) : nullptr;
        if (c && SameParent(*c, field) && std::find(columns.begin(), columns.end(), c->x) == columns.end())
            columns.push_back(c->x);
    }
    std::sort(columns.begin(), columns.end());
    if (columns.size() != std::size_t(parts.size()))
        return {};
    const auto at = std::find(columns.begin(), columns.end(), field.x);
    return at == columns.end() ? QString() : parts[at - columns.begin()].trimmed();
}

QString CaptionOf(const QString &name)
{
    const ControlSpec *c = FindControl(name);
    return c && !IsField(c->kind) && c->caption ? QString::fromUtf8(c->caption) : QString();
}

// Ticks what gives the entry, each box once, its own first: its rule may
// enable the others («и прилегающие рельсы» opens with the rail).
void Give(Form &form, const FinderEntry &e)
{
    const DefectKind &row = *e.Row;
    const QString control = Name(row.control);
    const auto tick = [&form](const QString &name) {
        if (!form.ticked(name))
            form.setTicked(name, true);
    };
    switch (row.gives) {
    case Gives::Ticked:
    case Gives::Unless:
        tick(control);
        break;
    case Gives::With:
        tick(control);
        tick(Name(row.partner));
        break;
    case Gives::TextIs:
        form.setText(control, QString::fromUtf8(row.text));
        break;
    case Gives::Filled:
        break;
    }
    for (const QString &name : e.With)
        tick(name);
}

QString Worded(const Form &form, const Session &s, const FinderEntry &e, const QString &value, bool slot)
{
    if (e.Extra >= 0) {
        const ExtraDefectEntry &x = s.ExtraDefects[std::size_t(e.Extra)];
        const QString deadline = DeadlineItemForDays(x.Days);
        return deadline.isEmpty() ? x.Text : x.Text + QStringLiteral(" — срок «%1»").arg(deadline);
    }
    DraftForm draft(form);
    Give(draft, e);
    if (!e.Field.isEmpty()) {
        if (!value.isEmpty())
            draft.setText(e.Field, value);
        else if (draft.text(e.Field).isEmpty())
            draft.setText(e.Field, slot ? u'‹' + e.FieldCaption + u'›' : QString());
    }
    const DefectKind &row = *e.Row;
    if (row.sentence != Sentence::None) {
        // A count the sentence reads as a number: worded with a number no
        // sheet holds, which then gives way to the field's caption.
        const bool counted = slot && value.isEmpty() && !e.Field.isEmpty() && form.text(e.Field).isEmpty();
        static const QString marker = QStringLiteral("987654");
        if (counted)
            draft.setText(e.Field, marker);
        QString sentence = FreeSentence(draft, row).simplified();
        if (counted)
            sentence.replace(marker, u'‹' + e.FieldCaption + u'›');
        return sentence;
    }
    if (row.gives == Gives::Filled)
        return Phrase(row.kind) + draft.text(e.Field) + QString::fromUtf8(row.text);
    return Phrase(row.kind);
}

// The free-text rows are offered once for each way their sentence is worded:
// each radio box they read (the verb), and without or with each box they read.
std::vector<QStringList> Ways(const DefectKind &row)
{
    QStringList radios, boxes;
    for (const QString &name : QString::fromLatin1(row.reads ? row.reads : "").split(u' ', Qt::SkipEmptyParts)) {
        const ControlSpec *c = FindControl(name);
        if (c && c->kind == ControlKind::RadioBox)
            radios << name;
        else if (c && c->kind == ControlKind::CheckBox)
            boxes << name;
    }
    if (radios.isEmpty())
        radios << QString();
    std::vector<QStringList> out;
    for (const QString &radio : radios) {
        for (qsizetype b = -1; b < boxes.size(); ++b) {
            QStringList with;
            if (!radio.isEmpty())
                with << radio;
            if (b >= 0)
                with << boxes[b];
            out.push_back(with);
        }
    }
    return out;
}

// The field a free-text row takes its value in.
QString FreeField(const DefectKind &row)
{
    if (row.gives == Gives::Filled)
        return Name(row.control);
    for (const QString &name : QString::fromLatin1(row.reads ? row.reads : "").split(u' ', Qt::SkipEmptyParts))
        if (const ControlSpec *c = FindControl(name); c && IsField(c->kind))
            return name;
    return {};
}

bool ValueLike(const QString &token)
{
    static const QRegularExpression number(QStringLiteral("^[-+]?[0-9]+([.,][0-9]+)*$"));
    return number.match(token).hasMatch();
}

// Words that say nothing of what is wrong: the prepositions and conjunctions
// of the sentences, and the two verbs that only say "put it right". Nobody
// types «у» meaning «Устранить», so a word typed that finds only these finds
// the entry no better than through its group's title.
bool Empty(const QString &word)
{
    static const QStringList empty{QStringLiteral("в"),  QStringLiteral("во"), QStringLiteral("с"),  QStringLiteral("со"),
                                   QStringLiteral("к"),  QStringLiteral("ко"), QStringLiteral("по"), QStringLiteral("и"),
                                   QStringLiteral("из"), QStringLiteral("на"), QStringLiteral("у"),  QStringLiteral("о"),
                                   QStringLiteral("об"), QStringLiteral("от"), QStringLiteral("до"), QStringLiteral("за"),
                                   QStringLiteral("устранить"), QStringLiteral("произвести")};
    return empty.contains(word);
}

// How many of the words only the title (or an empty word) holds; -1 when a word is in neither.
int TitleOnly(const FinderEntry &e, const QStringList &words)
{
    int title = 0;
    for (const QString &w : words) {
        const auto starts = [&w](const QString &o) { return o.startsWith(w); };
        const auto says = [&w](const QString &o) { return o.startsWith(w) && !Empty(o); };
        if (std::any_of(e.Own.begin(), e.Own.end(), says))
            continue;
        if (!std::any_of(e.Own.begin(), e.Own.end(), starts) && !std::any_of(e.Title.begin(), e.Title.end(), starts))
            return -1;
        ++title;
    }
    return title;
}

} // namespace

QStringList FoldedWords(const QString &text)
{
    static const QRegularExpression apart(QStringLiteral("[^\\p{L}\\p{N}]+"));
    QString folded = text.toLower();
    folded.replace(u'ё', u'е');
    return folded.split(apart, Qt::SkipEmptyParts);
}

std::vector<FinderEntry> FinderEntries(const Form &form, const Session &s, Checklist list,
                                       std::span<const std::uint32_t> counts)
{
    std::vector<FinderEntry> out;
    for (const DefectKind &row : DefectKinds()) {
        if (ChecklistOf(row) != list || !row.control)
            continue;
        const QString control = Name(row.control);
        const ControlSpec *box = FindControl(control);
        const ControlSpec *group = box && box->parent ? FindControl(Name(box->parent)) : nullptr;
        const QStringList title = group && group->caption ? FoldedWords(QString::fromUtf8(group->caption)) : QStringList();
        if (row.sentence == Sentence::None) {
            FinderEntry e;
            e.Row = &row;
            e.Count = row.kind < counts.size() ? counts[row.kind] : 0;
            e.Own = FoldedWords(Phrase(row.kind)) + FoldedWords(CaptionOf(control));
            if (row.gives == Gives::With)
                e.Own += FoldedWords(CaptionOf(Name(row.partner)));
            if (row.gives == Gives::TextIs)
                e.Own += FoldedWords(QString::fromUtf8(row.text));
            e.Title = title;
            if (row.gives == Gives::Filled && box) {
                e.Field = control;
                e.FieldCaption = FieldCaption(*box);
                e.Own += FoldedWords(e.FieldCaption);
                // Each column of «Шаблон / Уровень» is its part of the title alone.
                if (const QString column = ColumnTitle(*box); !column.isEmpty()) {
                    e.Own += FoldedWords(column);
                    e.Title.clear();
                }
            }
            out.push_back(std::move(e));
            continue;
        }
        for (const QStringList &with : Ways(row)) {
            FinderEntry e;
            e.Row = &row;
            e.With = with;
            e.Field = FreeField(row);
            if (const ControlSpec *field = e.Field.isEmpty() ? nullptr : FindControl(e.Field))
                e.FieldCaption = FieldCaption(*field);
            e.Own = FoldedWords(Worded(form, s, e, QString(), false)) + FoldedWords(CaptionOf(control));
            e.Title = title;
            out.push_back(std::move(e));
        }
    }
    const QStringList extra = FoldedWords(Caption(u"Label11") + u' ' + Caption(u"Label21"));
    for (std::size_t i = 0; i < s.ExtraDefects.size(); ++i) {
        FinderEntry e;
        e.Extra = int(i);
        e.Own = FoldedWords(s.ExtraDefects[i].Text);
        e.Title = extra;
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<FoundEntry> FindEntries(const Form &form, const std::vector<FinderEntry> &entries, const QString &typed)
{
    const QStringList tokens = typed.simplified().split(u' ', Qt::SkipEmptyParts);
    QStringList words;
    for (const QString &t : tokens)
        words += FoldedWords(t);
    // The line without its last token, when that is a value.
    QStringList valued;
    const bool value = tokens.size() >= 2 && ValueLike(tokens.last());
    if (value)
        for (qsizetype i = 0; i + 1 < tokens.size(); ++i)
            valued += FoldedWords(tokens[i]);

    struct Ranked {
        FoundEntry Found;
        bool Given;
        int Title;
        bool Fits; // the value is one its reading takes (or it has no range)
        std::uint32_t Count;
    };
    std::vector<Ranked> ranked;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FinderEntry &e = entries[i];
        FoundEntry found{int(i), QString()};
        int title = -1;
        if (value && !e.Field.isEmpty() && !valued.isEmpty()) {
            title = TitleOnly(e, valued);
            if (title >= 0)
                found.Value = tokens.last();
        }
        if (title < 0)
            title = TitleOnly(e, words);
        if (title < 0)
            continue;
        ranked.push_back({found, EntryGiven(form, e), title, ValuePlausible(e, found.Value), e.Count});
    }
    // The words first; where they name a place's gauge and level alike, the
    // value chooses: «рам 1528» is a track width, «рам 6» a level.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        if (a.Given != b.Given)
            return !a.Given;
        if (a.Title != b.Title)
            return a.Title < b.Title;
        if (a.Fits != b.Fits)
            return a.Fits;
        return a.Count > b.Count;
    });
    std::vector<FoundEntry> out;
    out.reserve(ranked.size());
    for (const Ranked &r : ranked)
        out.push_back(r.Found);
    return out;
}

bool ValuePlausible(const FinderEntry &e, const QString &value)
{
    return value.isEmpty() || !e.Row || Plausible(*e.Row, value);
}

bool EntryGiven(const Form &form, const FinderEntry &e)
{
    if (!e.Row)
        return false;
    if (!GivenBy(*e.Row, form))
        return false;
    return std::all_of(e.With.begin(), e.With.end(), [&form](const QString &name) { return form.ticked(name); });
}

QString EntrySentence(const Form &form, const Session &s, const FinderEntry &e, const QString &value)
{
    return Worded(form, s, e, value, true);
}

QString ChooseEntry(Form &form, const Session &s, const FinderEntry &e, const QString &value)
{
    if (e.Extra >= 0) {
        form.setText(u"ComboBox_Dop", s.ExtraDefects[std::size_t(e.Extra)].Text);
        ComboBox_DopCloseUp(form, s);
        return {};
    }
    Give(form, e);
    if (e.Field.isEmpty())
        return {};
    if (!value.isEmpty()) {
        form.setText(e.Field, value);
        return {};
    }
    return form.text(e.Field).isEmpty() ? e.Field : QString();
}

bool TakeAsExtraDefect(Form &form, const Session &s, const QString &typed)
{
    form.setText(u"ComboBox_Dop", typed.simplified());
    ComboBox_DopCloseUp(form, s);
    return form.text(u"ComboBox_DD").isEmpty();
}

} // namespace kv
