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

    QString last() const { return texts.isEmpty() ? QString() : texts.last(); }
    void setButton(QMessageBox::StandardButton button) { m_button = button; }

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        texts << box->text().trimmed();
        rawTexts << box->text();
        titles << box->windowTitle();
        QAbstractButton *b = box->button(m_button);
        if (!b)
            b = box->buttons().value(0);
        if (b)
            b->click();
        else
            box->reject();
    }

    QMessageBox::StandardButton m_button;
    QTimer m_timer;
};

} // namespace kvtest
