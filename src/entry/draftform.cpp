/*
 * Holds changes made over a base form without writing to it. Each caption, text, tick, enabled and
 * visible flag is kept in its own table by control name, and reads fall back to the base for names
 * never set. Ticks run the same click rules on the draft, so their effects land in the tables too.
 */
#include "entry/draftform.h"

#include "entry/entryrules.h"
#include "form/formtable.h"

#include <QLatin1String>

namespace kv {

namespace {

// Returns the value set on the draft under that name, or `base` when none was set. Example: after
// setText("Edit1", "Стр.5") on the draft, text("Edit1") gives "Стр.5" while every other name still
// reads the base form.
template <class T>
T Over(const QHash<QString, T> &changed, QStringView name, T base)
{
    const auto found = changed.constFind(name.toString());
    return found == changed.cend() ? base : *found;
}

} // namespace

QString DraftForm::caption(QStringView name) const { return Over(m_captions, name, m_base.caption(name)); }
void DraftForm::setCaption(QStringView name, const QString &caption) { m_captions.insert(name.toString(), caption); }
QString DraftForm::text(QStringView name) const { return Over(m_texts, name, m_base.text(name)); }
void DraftForm::setText(QStringView name, const QString &text) { m_texts.insert(name.toString(), text); }
bool DraftForm::ticked(QStringView name) const { return Over(m_ticked, name, m_base.ticked(name)); }
bool DraftForm::enabled(QStringView name) const { return Over(m_enabled, name, m_base.enabled(name)); }
void DraftForm::setEnabled(QStringView name, bool on) { m_enabled.insert(name.toString(), on); }
bool DraftForm::visible(QStringView name) const { return Over(m_visible, name, m_base.visible(name)); }
void DraftForm::setVisible(QStringView name, bool on) { m_visible.insert(name.toString(), on); }

void DraftForm::setTicked(QStringView name, bool on)
{
    const ControlSpec *c = FindControl(name);
    if (c && c->kind == ControlKind::RadioBox) {
        // As on the real form: ticking a radio box clears the others of its
        // group, which run nothing, and runs its own rule once it is ticked.
        if (!on || ticked(name)) {
            // Unticking, or ticking a box that is already ticked, only records the flag: the
            // group's other boxes are left alone and no rule runs.
            m_ticked.insert(name.toString(), on);
            return;
        }
        // Group members are matched by their parent's name; a radio box without a parent clears no
        // others.
        for (const ControlSpec &other : FormControls())
            if (other.kind == ControlKind::RadioBox && other.parent && c->parent
                && QLatin1String(other.parent) == QLatin1String(c->parent))
                m_ticked.insert(QString::fromLatin1(other.name), false);
        m_ticked.insert(name.toString(), true);
        OnClick(*this, name);
        return;
    }
    // Every other control is recorded and then has its click rule run, whether it was ticked or
    // unticked; names without a rule run nothing.
    m_ticked.insert(name.toString(), on);
    OnClick(*this, name);
}

} // namespace kv
