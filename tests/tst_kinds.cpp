// The table of defect kinds against the form it reads and the file format it
// feeds: the slips a new row or a new box can bring that no act shows at once
// (a tick that records nothing or twice, a phrase naming a caption that is not
// there, a measured kind whose value the act file would not store).
#include "testenv.h"

#include "form/defectkinds.h"
#include "form/formtable.h"
#include "tableform.h"
#include "texts/catalogue.h"

#include <QCoreApplication>
#include <QSet>

using namespace kv;

namespace {

QString Name(const char *name) { return QString::fromLatin1(name); }

QString Describe(const DefectKind &row)
{
    return row.kind ? QStringLiteral("kind %1").arg(row.kind)
                    : QStringLiteral("free text of %1").arg(Name(row.control));
}

bool IsBox(ControlKind k) { return k == ControlKind::CheckBox; }
bool IsField(ControlKind k)
{
    return k == ControlKind::Edit || k == ControlKind::ComboBox || k == ControlKind::SortedComboBox;
}

Checklist ListOfControl(const ControlSpec &c)
{
    for (const ControlSpec *p = &c; p; p = p->parent ? FindControl(Name(p->parent)) : nullptr) {
        if (QLatin1String(p->name) == QLatin1String("GroupBox_Str"))
            return Checklist::Switch;
        if (QLatin1String(p->name) == QLatin1String("GroupBox_Put"))
            return Checklist::Track;
    }
    return Checklist::None;
}

// The rows of the row's checklist that a form gives.
QStringList Given(const TableForm &f, Checklist list)
{
    QStringList out;
    for (const DefectKind &row : DefectKinds())
        if (ChecklistOf(row) == list && GivenBy(row, f))
            out << Describe(row);
    return out;
}

// Sets what gives the row: its box ticked (and its partner for With), or its
// field holding the text the row asks for.
void Give(TableForm &f, const DefectKind &row)
{
    const QString control = Name(row.control);
    switch (row.gives) {
    case Gives::Ticked:
    case Gives::Unless:
        f.setTicked(control, true);
        break;
    case Gives::With:
        f.setTicked(control, true);
        f.setTicked(Name(row.partner), true);
        break;
    case Gives::TextIs:
        f.setText(control, QString::fromUtf8(row.text));
        break;
    case Gives::Filled:
        f.setText(control, QStringLiteral("5"));
        break;
    }
}

} // namespace

class TestKinds : public QObject {
    Q_OBJECT

private slots:
    // Every name a row gives is a control of the form on the row's checklist,
    // of the kind its condition reads: a box is ticked, a field holds a text.
    void rowsNameControlsOfTheirChecklist()
    {
        QStringList wrong;
        for (const DefectKind &row : DefectKinds()) {
            if (!row.control) {
                if (row.days != -1 || !row.kind)
                    wrong << Describe(row) + QStringLiteral(": given by nothing, yet due or free text");
                continue;
            }
            const ControlSpec *c = FindControl(Name(row.control));
            if (!c) {
                wrong << Describe(row) + QStringLiteral(": no control ") + Name(row.control);
                continue;
            }
            const Checklist list = ListOfControl(*c);
            if (list == Checklist::None || ChecklistOf(row) != list)
                wrong << Describe(row) + QStringLiteral(": not on a checklist");
            const bool box = row.gives == Gives::Ticked || row.gives == Gives::Unless || row.gives == Gives::With;
            if (box ? !IsBox(c->kind) : !IsField(c->kind))
                wrong << Describe(row) + QStringLiteral(": ") + Name(row.control) + QStringLiteral(" cannot give it so");
            if (row.days < 0)
                wrong << Describe(row) + QStringLiteral(": no days");
            QStringList others;
            if (row.partner)
                others << Name(row.partner);
            if (row.reads)
                others << Name(row.reads).split(u' ', Qt::SkipEmptyParts);
            for (const QString &other : others) {
                const ControlSpec *o = FindControl(other);
                if (!o || ListOfControl(*o) != list)
                    wrong << Describe(row) + QStringLiteral(": ") + other + QStringLiteral(" is not on its checklist");
            }
            if (row.gives == Gives::Unless || row.gives == Gives::With) {
                const ControlSpec *partner = row.partner ? FindControl(Name(row.partner)) : nullptr;
                if (!partner || !IsBox(partner->kind))
                    wrong << Describe(row) + QStringLiteral(": no partner box");
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }

    // Every box and field of a checklist gives or shapes a defect of that
    // checklist's rows: one the table forgets records nothing when ticked, and
    // the finder does not offer it.
    void everyChecklistControlIsInARow()
    {
        QStringList missing;
        for (const ControlSpec &c : FormControls()) {
            const Checklist list = ListOfControl(c);
            const bool entry = IsBox(c.kind) || IsField(c.kind) || c.kind == ControlKind::RadioBox;
            if (list != Checklist::None && entry && !ChecklistControls(list).contains(Name(c.name)))
                missing << Name(c.name);
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral("; "))));
    }

    // What gives a row gives that row alone, so a tick records one line; and a
    // box ticked with the partner that holds it back still records one (the
    // row With the two). Rows of a checklist that overlap, or a pair that
    // records nothing when both are ticked, fail here.
    void eachStateGivesOneRow()
    {
        QStringList wrong;
        for (const DefectKind &row : DefectKinds()) {
            if (!row.control)
                continue;
            const Checklist list = ChecklistOf(row);
            TableForm f;
            Give(f, row);
            const QStringList given = Given(f, list);
            if (given != QStringList{Describe(row)})
                wrong << Describe(row) + QStringLiteral(" gives ") + given.join(QStringLiteral(", "));
            if (row.gives == Gives::Unless) {
                f.setTicked(Name(row.partner), true);
                const QStringList both = Given(f, list);
                if (both.size() != 1)
                    wrong << Name(row.control) + QStringLiteral(" with ") + Name(row.partner) + QStringLiteral(" gives ")
                                 + both.join(QStringLiteral(", "));
            }
        }
        // The form as it starts gives nothing.
        const TableForm fresh;
        wrong << Given(fresh, Checklist::Switch) << Given(fresh, Checklist::Track);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }

    // Kinds 1 to the last each have one row and a phrase, composed from
    // captions the form has; the free-text rows have a sentence instead.
    void everyKindHasOnePhrase()
    {
        QStringList unknown;
        const PhraseCatalogue phrases = BuildPhraseCatalogue([&unknown](QStringView name) {
            if (!FindControl(name))
                unknown << name.toString();
            return Caption(name);
        });
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QStringLiteral("; "))));
        QHash<int, int> rows;
        for (const DefectKind &row : DefectKinds()) {
            if (row.kind == 0) {
                QVERIFY2(!row.phrase && row.sentence != Sentence::None, qPrintable(Describe(row)));
                continue;
            }
            QVERIFY2(row.phrase && row.sentence == Sentence::None, qPrintable(Describe(row)));
            ++rows[row.kind];
        }
        QVERIFY(!phrases.empty());
        for (int kind = 1; kind <= int(phrases.size()); ++kind) {
            QVERIFY2(rows.value(kind) == 1, qPrintable(QStringLiteral("kind %1 has %2 rows").arg(kind).arg(rows.value(kind))));
            QVERIFY2(!phrases[std::size_t(kind - 1)].trimmed().isEmpty(), qPrintable(QStringLiteral("kind %1").arg(kind)));
        }
        QCOMPARE(Phrases(), phrases);
    }

    // The act file stores a Detail for exactly the kinds whose row reads a
    // value: a measured kind the file format does not know would lose its
    // value on saving, and the reverse would misread every act after it.
    void valueKindsAreThoseWithADetail()
    {
        QSet<int> valued;
        for (const DefectKind &row : DefectKinds())
            if (row.kind && row.gives == Gives::Filled)
                valued << row.kind;
        QVERIFY(KindHasDetail(0));
        for (int kind = 1; kind <= 255; ++kind)
            QVERIFY2(KindHasDetail(unsigned(kind)) == valued.contains(kind), qPrintable(QStringLiteral("kind %1").arg(kind)));
    }
};

KV_TEST_MAIN(TestKinds, QCoreApplication)
#include "tst_kinds.moc"
