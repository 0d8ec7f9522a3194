// The `Form` the rules see, over the window's real widgets: each control,
// menu item, button and panel is reached by its name.
#pragma once

#include "form/form.h"

#include <QHash>
#include <QString>

#include <functional>

class QAction;
class QWidget;

namespace kv {

// The window's named parts.
class Controls {
public:
    void add(QWidget *widget);
    void add(QAction *action);
    // nullptr for an unknown name.
    QWidget *widget(QStringView name) const { return m_widgets.value(name.toString()); }
    QAction *action(QStringView name) const { return m_actions.value(name.toString()); }

private:
    QHash<QString, QWidget *> m_widgets;
    QHash<QString, QAction *> m_actions;
};

class WidgetForm : public Form {
public:
    struct Hooks {
        std::function<void(const QString &, bool)> notice;
        std::function<void(const QString &)> status;
    };
    // Questions and notices are boxes over `window`.
    WidgetForm(QWidget &window, const Controls &controls, Hooks hooks);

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
    void setFocus(QStringView name) override;
    void selectText(QStringView name, int start, int length) override;
    int itemCount(QStringView name) const override;
    QString item(QStringView name, int index) const override;
    void addItem(QStringView name, const QString &text) override;
    void clearItems(QStringView name) override;
    int spinValue(QStringView name) const override;
    void setSpinValue(QStringView name, int value) override;
    void showNotice(const QString &text, bool warning) override;
    void beep() override;
    void showStatus(const QString &text) override;
    SaveAnswer askSaveFirst() override;
    ExistingActAnswer askExistingAct(const QString &fileName, const QString &headerNote) override;
    SaveConflictAnswer askSaveConflict(const QString &fileName, bool gone) override;
    bool askTakeOverLock(const QString &fileName, const QString &holder) override;

    // While `gather` is set, notices go to it instead of a box each (the acts
    // handed over together tell what failed in one notice); an empty one
    // shows boxes again.
    void gatherNotices(std::function<void(const QString &, bool)> gather) { m_gather = std::move(gather); }

    // Whether a radio box is being ticked by a rule: its rule then runs once,
    // from setTicked, not again from the box's own signal.
    bool logicSets() const { return m_logicSets; }

private:
    template <class T>
    T *get(QStringView name, const char *what) const;

    QWidget &m_window;
    const Controls &m_controls;
    Hooks m_hooks;
    std::function<void(const QString &, bool)> m_gather;
    bool m_logicSets = false;
};

} // namespace kv
