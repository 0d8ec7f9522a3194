// The keyboard as the inspector uses it on the real window: keys go where the
// focus is (to an open pop-up first, as the system sends them), Cyrillic
// letters included, and every key is counted.
#pragma once

#include "app/Osnovn_Unit.h"

#include <QApplication>
#include <QHash>
#include <QtTest>

namespace kvtest {

// The control that holds the focus (a drop-down's own line edit counts as the drop-down).
inline QString FocusedControl(kv::TAForm1 &w)
{
    QWidget *focus = QApplication::focusWidget();
    for (QWidget *c = focus; c; c = c->parentWidget())
        if (!c->objectName().isEmpty() && w.control(c->objectName()) == c && c->objectName() != u"ClientArea")
            return c->objectName();
    return focus ? focus->objectName() : QString();
}

struct Keyboard {
    int count = 0;

    static QWidget *receiver()
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            return popup->focusWidget() ? popup->focusWidget() : popup;
        return QApplication::focusWidget();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString())
    {
        QWidget *to = receiver();
        QVERIFY(to);
        if (text.isEmpty())
            QTest::keyClick(to, k, mods);
        else
            QTest::sendKeyEvent(QTest::Click, to, k, text, mods);
        ++count;
    }
    // Text, one key per character (Cyrillic too).
    void type(const QString &text)
    {
        for (QChar ch : text) {
            QWidget *to = receiver();
            QVERIFY(to);
            QTest::sendKeyEvent(QTest::Click, to, ch == u' ' ? Qt::Key_Space : Qt::Key_unknown, QString(ch),
                                Qt::NoModifier);
            ++count;
        }
    }
    // "C-Down A-D C-S-Home Right Space 'корнях_ур_6 ~ …": named keys and single
    // letters, each after its modifiers (C- Ctrl, A- Alt, S- Shift); a token
    // after ' is typed, _ a blank; ~ waits for a pop-up list to open (no key).
    void keys(const QString &plan)
    {
        static const QHash<QString, Qt::Key> names{
            {QStringLiteral("Down"), Qt::Key_Down},     {QStringLiteral("Up"), Qt::Key_Up},
            {QStringLiteral("Left"), Qt::Key_Left},     {QStringLiteral("Right"), Qt::Key_Right},
            {QStringLiteral("Home"), Qt::Key_Home},     {QStringLiteral("End"), Qt::Key_End},
            {QStringLiteral("Space"), Qt::Key_Space},   {QStringLiteral("Tab"), Qt::Key_Tab},
            {QStringLiteral("Enter"), Qt::Key_Return},  {QStringLiteral("Esc"), Qt::Key_Escape},
            {QStringLiteral("Delete"), Qt::Key_Delete}, {QStringLiteral("Backspace"), Qt::Key_Backspace},
            {QStringLiteral("F4"), Qt::Key_F4},         {QStringLiteral("F10"), Qt::Key_F10}};
        for (QString token : plan.split(u' ', Qt::SkipEmptyParts)) {
            if (token.startsWith(u'\'') && token.size() > 1) {
                type(token.mid(1).replace(u'_', u' '));
                continue;
            }
            if (token == u"~") {
                QTRY_VERIFY(QApplication::activePopupWidget());
                continue;
            }
            Qt::KeyboardModifiers mods;
            for (bool more = true; more && token.size() > 2;) {
                more = false;
                for (const auto &[prefix, mod] : {std::pair{u"C-", Qt::ControlModifier}, std::pair{u"A-", Qt::AltModifier},
                                                  std::pair{u"S-", Qt::ShiftModifier}})
                    if (token.startsWith(QStringView(prefix))) {
                        mods |= mod;
                        token = token.mid(2);
                        more = true;
                    }
            }
            if (mods & Qt::ShiftModifier && token == u"Tab") {
                key(Qt::Key_Backtab, mods);
                continue;
            }
            if (names.contains(token)) {
                key(names.value(token), mods);
            } else if (token.size() == 1 && token.at(0).isLetterOrNumber()) {
                // A letter: its key is its capital; the text it types is as written.
                key(Qt::Key(token.at(0).toUpper().unicode()), mods, token.toLower());
            } else {
                QFAIL(qPrintable(QStringLiteral("no key ") + token));
            }
        }
    }
};

} // namespace kvtest
