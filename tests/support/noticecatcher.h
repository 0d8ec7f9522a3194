// Answers the program's modal message boxes during a test and records what
// they said, so a test can drive commands that show notices.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

namespace kvtest {

class NoticeCatcher : public QObject {
public:
    // button: which button to press when the box offers it (Ok, Yes, No, Cancel ...).
    explicit NoticeCatcher(QMessageBox::StandardButton button = QMessageBox::Ok) : m_button(button)
    {
        connect(&m_timer, &QTimer::timeout, this, &NoticeCatcher::poll);
        m_timer.start(5);
    }

    // Texts shown so far, trimmed of their framing blanks.
    QStringList texts;
    QStringList rawTexts;
    QStringList titles;

    // The buttons' texts of every box shown, '&' removed, sorted.
    QList<QStringList> buttonTexts;

    QString last() const { return texts.isEmpty() ? QString() : texts.last(); }
    void setButton(QMessageBox::StandardButton button)
    {
        m_button = button;
        m_buttonText.clear();
    }
    // Press the button with this text when the box offers it (boxes of buttons of their own).
    void setButtonText(const QString &text) { m_buttonText = text; }

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        texts << box->text().trimmed();
        rawTexts << box->text();
        titles << box->windowTitle();
        QStringList names;
        QAbstractButton *byText = nullptr;
        for (QAbstractButton *candidate : box->buttons()) {
            const QString name = candidate->text().remove(u'&');
            names << name;
            if (!m_buttonText.isEmpty() && name == m_buttonText)
                byText = candidate;
        }
        names.sort();
        buttonTexts << names;
        QAbstractButton *b = byText ? byText : box->button(m_button);
        if (!b)
            b = box->buttons().value(0);
        if (b)
            b->click();
        else
            box->reject();
    }

    QMessageBox::StandardButton m_button;
    QString m_buttonText;
    QTimer m_timer;
};

} // namespace kvtest
