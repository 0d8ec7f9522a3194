// The tests' drive of the real program as a process, line by line on its
// standard input, the way a user would: set a field, tick a box, run a
// command, answer the message boxes. It lives only in the test program
// karvelon-drive (the program's own start-up with this driver added); the
// installed program reads no commands.
//
// Commands, one a line, fields separated by a tab:
//   text  <control> <text>   set a field as typing does
//   tick  <control> 0|1      tick or untick a box
//   keys  <plan>             keys pressed where the focus is (tests/support/keyboard.h's plan)
//   answer <button text>     the button to press in the next box that offers it (of
//                            several answers, a box takes the first it offers)
//   file  <path>             the file the next open dialog picks
//   open  <path>             the act opened as a second start hands it over
//   list  <path>             a double click on that act in the file list
//   do    <command>          Dalee, Save, Open, Mode, Analysis, New
//   do    Print              "На принтер" (its print preview is reported, then closed)
//   state                    "state\t<holder>": who holds the act opened read-only
//   defects                  the same, "mode\t<act|dispatcher>\t<the act's file>", then
//                            "defect\t<place>\t<kind>\t<done day>" for each row
//   fonts                    "font\t<family>\t<1 if fixed pitch>": the font message
//                            boxes get; then "missing\t<widget>\t<text>" for each
//                            text of the window that no font at hand can draw
//   quit                     close the window (its close question is asked); "kept open"
//                            when it stays (the question cancelled, the save refused)
// Every box shown is written on standard output as "box\t<text>\t<button
// pressed>" (a box without an answer given gets its escape button, a notice
// its only one); each command ends with "done". Answers not used by the
// command after them are forgotten. A print preview, once shown a moment, is
// written as "preview\t<x,y,w,h>\t<its screen's available x,y,w,h>\t<1 if a
// «Печать» button is in view in it>" and closed. The end of standard input
// ends the program, so that none outlives its test. KARVELON_DRIVE_ANSWERS
// (answers split by |) answers what the start asks before any command.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

namespace kv {

class TAForm1;

class TestDriver : public QObject {
public:
    explicit TestDriver(TAForm1 &window);

private:
    void readInput();
    void runNext();
    void run(const QStringList &fields);
    void answerBoxes();
    void reportFonts();
    void say(const QString &line);

    TAForm1 &m_w;
    QSocketNotifier m_input;
    QTimer m_boxes;
    QByteArray m_pending;
    QList<QStringList> m_commands;
    QStringList m_answers;
    QString m_file;
    QElapsedTimer m_previewShown;
    bool m_running = false;
};

} // namespace kv
