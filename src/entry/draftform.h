// A form that takes changes over another without touching it: what a tick or
// a value would make of the form, asked before anything is ticked (the defect
// finder words the sentence a choice would produce this way). Its own ticks
// run the click rules on itself, as the real form's do.
#pragma once

#include "form/form.h"

#include <QHash>
#include <QString>

namespace kv {

class DraftForm : public Form {
public:
    explicit DraftForm(const Form &base) : m_base(base) {}

    QString caption(QStringView name) const override;
    void setCaption(QStringView name, const QString &caption) override;
    QString text(QStringView name) const override;
    void setText(QStringView name, const QString &text) override;
    bool ticked(QStringView name) const override;
    void setTicked(QStringView name, bool on) override;
    bool enabled(QStringView name) const override;
    void setEnabled(QStringView name, bool on) override;
    bool visible(QStringView name) const override;
    void setVisible(QStringView name, bool on) override;
    // A draft has no focus, items of its own, notices or questions: the base's are read, nothing is asked.
    void setFocus(QStringView) override {}
    void selectText(QStringView, int, int) override {}
    int itemCount(QStringView name) const override { return m_base.itemCount(name); }
    QString item(QStringView name, int index) const override { return m_base.item(name, index); }
    void addItem(QStringView, const QString &) override {}
    void clearItems(QStringView) override {}
    int spinValue(QStringView name) const override { return m_base.spinValue(name); }
    void setSpinValue(QStringView, int) override {}
    void showNotice(const QString &, bool) override {}
    void beep() override {}
    void showStatus(const QString &) override {}
    SaveAnswer askSaveFirst() override { return SaveAnswer::Cancel; }
    ExistingActAnswer askExistingAct(const QString &, const QString &) override { return ExistingActAnswer::Cancel; }
    SaveConflictAnswer askSaveConflict(const QString &, bool) override { return SaveConflictAnswer::Cancel; }
    bool askTakeOverLock(const QString &, const QString &) override { return false; }

private:
    const Form &m_base;
    QHash<QString, QString> m_captions, m_texts;
    QHash<QString, bool> m_ticked, m_enabled, m_visible;
};

} // namespace kv
