/*
 * Builds the program's modal questions and notices. Each one makes a QMessageBox or QFileDialog on
 * the stack, runs it with exec() and turns the button clicked into the answer its caller receives.
 * Most boxes beep first and show a 64-pixel standard icon, and Qt's standard buttons get Russian
 * names. Buttons added by hand carry their Russian text themselves and are compared by identity
 * afterwards, so any other way out of a box falls to its cancel answer. The guide is looked for
 * beside the executable and opened through QDesktopServices.
 */
#include "app/questions.h"

#include "app/russian.h"
#include "model/actnames.h"
#include "model/version.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

namespace kv {

namespace {

// Pads the text with `blanks` spaces on each side, which widens the box's text: the notice uses
// 15, the save question 30.
QString Framed(const QString &text, int blanks) { return QString(blanks, u' ') + text + QString(blanks, u' '); }

// The message boxes' 64-pixel picture (styles often ship smaller icons only).
QPixmap LargePicture(const QStyle *style, QStyle::StandardPixmap which)
{
    // Asked for at 64×64; a style that has only a smaller picture is scaled up with its
    // proportions kept.
    const QPixmap p = style->standardIcon(which).pixmap(64, 64);
    return p.width() >= 64 ? p : p.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The guide's table of keys (its section "keys").
QString KeysPage(const QString &guide)
{
    // A file URL to the guide's page with #keys appended, fully percent-encoded so a path with
    // spaces or Cyrillic letters stays one link.
    QUrl url = QUrl::fromLocalFile(guide);
    url.setFragment(QStringLiteral("keys"));
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

void ShowNoticeBox(QWidget *parent, const QString &text, bool warning)
{
    QApplication::beep();
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Внимание"));
    box.setText(Framed(text, 15));
    box.setStandardButtons(QMessageBox::Ok);
    // `parent` is dereferenced for its style, so it must be a widget, not null.
    box.setIconPixmap(
        LargePicture(parent->style(), warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation));
    NameButtonsInRussian(box);
    box.exec();
}

void ShowErrorBox(QWidget *parent, const QString &text)
{
    // An error box carries the program's title and the standard critical icon, with no beep.
    QMessageBox box(QMessageBox::Critical, ProgramTitle(), text, QMessageBox::Ok, parent);
    NameButtonsInRussian(box);
    box.exec();
}

SaveAnswer AskSaveFirst(QWidget *parent)
{
    QApplication::beep();
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Внимание"));
    box.setText(Framed(QStringLiteral("Сохранить данные до закрытия?"), 30));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Yes);
    box.setIconPixmap(LargePicture(parent->style(), QStyle::SP_MessageBoxQuestion));
    NameButtonsInRussian(box);
    // Yes saves and No drops the act; Cancel, Escape or closing the box all give Cancel.
    switch (box.exec()) {
    case QMessageBox::Yes: return SaveAnswer::Save;
    case QMessageBox::No: return SaveAnswer::Drop;
    default: return SaveAnswer::Cancel;
    }
}

ExistingActAnswer AskExistingAct(QWidget *parent, const QString &fileName, const QString &headerNote)
{
    QApplication::beep();
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Внимание"));
    QString text = QStringLiteral("Акт «%1» уже есть в папке актов.\n\n"
                                  "Добавить введённые недостатки к этому акту или заменить его?")
                       .arg(fileName);
    if (!headerNote.isEmpty())
        text += QStringLiteral("\n\n") + headerNote;
    box.setText(text);
    box.setIconPixmap(LargePicture(parent->style(), QStyle::SP_MessageBoxQuestion));
    QAbstractButton *append = box.addButton(QStringLiteral("Добавить"), QMessageBox::AcceptRole);
    // The third button exists only with a header note; otherwise appendNew stays null and its test
    // below is skipped.
    QAbstractButton *appendNew = headerNote.isEmpty()
        ? nullptr
        : box.addButton(QStringLiteral("Добавить с новым заголовком"), QMessageBox::AcceptRole);
    QAbstractButton *replace = box.addButton(QStringLiteral("Заменить"), QMessageBox::DestructiveRole);
    QAbstractButton *cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    // Append is the default and Escape acts as Cancel; anything but the three answering buttons
    // ends as Cancel.
    box.setDefaultButton(qobject_cast<QPushButton *>(append));
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == append)
        return ExistingActAnswer::Append;
    if (appendNew && box.clickedButton() == appendNew)
        return ExistingActAnswer::AppendWithNewHeader;
    if (box.clickedButton() == replace)
        return ExistingActAnswer::Replace;
    return ExistingActAnswer::Cancel;
}

SaveConflictAnswer AskSaveConflict(QWidget *parent, const QString &fileName, bool gone)
{
    QApplication::beep();
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Внимание"));
    // `gone` picks the text: a file removed or moved away elsewhere, or one changed elsewhere. The
    // buttons are the same either way.
    box.setText(gone ? QStringLiteral("Акт «%1» удалён или перенесён в «Отработанные» в программе на другом "
                                      "месте, после того как он был открыт здесь.\n\n«Загрузить изменения и добавить мои» "
                                      "запишет акт заново под тем же именем, «Сохранить как копию» — под "
                                      "новым именем рядом.")
                           .arg(fileName)
                     : QStringLiteral("Акт «%1» изменён в программе на другом месте, после того как он был "
                                      "открыт здесь.\n\nЗагрузить те изменения и добавить к ним сделанные "
                                      "здесь, сохранить сделанное здесь как копию рядом или ничего не "
                                      "сохранять?")
                           .arg(fileName));
    box.setIconPixmap(LargePicture(parent->style(), QStyle::SP_MessageBoxQuestion));
    QAbstractButton *merge = box.addButton(QStringLiteral("Загрузить изменения и добавить мои"),
                                           QMessageBox::AcceptRole);
    QAbstractButton *copy = box.addButton(QStringLiteral("Сохранить как копию"), QMessageBox::AcceptRole);
    QAbstractButton *cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    // Merge is the default; Escape and closing both give Cancel.
    box.setDefaultButton(qobject_cast<QPushButton *>(merge));
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == merge)
        return SaveConflictAnswer::Merge;
    if (box.clickedButton() == copy)
        return SaveConflictAnswer::SaveCopy;
    return SaveConflictAnswer::Cancel;
}

bool AskTakeOverLock(QWidget *parent, const QString &fileName, const QString &holder)
{
    QApplication::beep();
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Внимание"));
    box.setText(QStringLiteral("Акт открыт у %1.\n\nЕсли там программа закрыта или компьютер выключен, акт "
                               "можно взять себе; если нет, чьи-то изменения в «%2» могут потеряться. "
                               "Взять акт себе?")
                    .arg(holder, fileName));
    box.setIconPixmap(LargePicture(parent->style(), QStyle::SP_MessageBoxQuestion));
    QAbstractButton *take = box.addButton(QStringLiteral("Взять акт себе"), QMessageBox::DestructiveRole);
    QAbstractButton *readOnly =
        box.addButton(QStringLiteral("Открыть только для чтения"), QMessageBox::RejectRole);
    // Both the default and Escape mean read only, so only a click on the take button returns true.
    box.setDefaultButton(qobject_cast<QPushButton *>(readOnly));
    box.setEscapeButton(readOnly);
    box.exec();
    return box.clickedButton() == take;
}

void ShowAboutBox(QWidget *parent, const QString &guide)
{
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("AboutBox"));
    box.setWindowTitle(QStringLiteral("О программе"));
    box.setIconPixmap(LargePicture(parent->style(), QStyle::SP_MessageBoxInformation));
    box.setTextFormat(Qt::RichText);
    // The title is HTML-escaped because the text is rich text; the two links are added only when a
    // guide was found.
    box.setText(QStringLiteral("<b>%1</b><br><br>Акты комиссионных осмотров пути и стрелочных переводов:<br>"
                               "ввод недостатков, сроки устранения, контроль выполнения, анализ актов.%2")
                    .arg(ProgramTitle().toHtmlEscaped(),
                         guide.isEmpty() ? QString()
                                         : QStringLiteral("<br><br><a href=\"%1\">Руководство пользователя</a>"
                                                          "<br><a href=\"%2\">Клавиши: ввод акта без мыши</a>")
                                               .arg(QUrl::fromLocalFile(guide).toString(QUrl::FullyEncoded),
                                                    KeysPage(guide))));
    // Lets the mouse and keyboard reach the links in the text.
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    box.addButton(QStringLiteral("ОК"), QMessageBox::AcceptRole);
    box.exec();
}

QString GuidePage()
{
    const QString app = QCoreApplication::applicationDirPath();
    // Looked for in share/karvelon/guide beside the executable, then one and two levels up; the
    // first index.html found wins.
    for (const QString &dir : {app + QStringLiteral("/share/karvelon/guide"),
                               app + QStringLiteral("/../share/karvelon/guide"),
                               app + QStringLiteral("/../../share/karvelon/guide")}) {
        // cleanPath folds the ".." parts, so the path returned and shown is plain.
        const QString page = QDir::cleanPath(dir + QStringLiteral("/index.html"));
        if (QFileInfo(page).isFile())
            return page;
    }
    // No guide found gives an empty text, which the about box and OpenGuide take as no guide.
    return {};
}

void OpenGuide(QWidget *parent)
{
    QApplication::beep();
    const QString guide = GuidePage();
    // A missing guide and a page the desktop could not open both end in a warning notice, each
    // with its own text.
    if (guide.isEmpty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(guide)))
        ShowNoticeBox(parent,
                      guide.isEmpty()
                          ? QStringLiteral("Руководство пользователя не найдено: программа установлена не полностью.")
                          : QStringLiteral("Не удалось открыть руководство пользователя «%1» в браузере.")
                                .arg(QDir::toNativeSeparators(guide)),
                      true);
}

QString AskActToOpen(QWidget *parent, const QString &actsFolder)
{
    QFileDialog dialog(parent, QStringLiteral("Открыть фаил"), actsFolder,
                       QStringLiteral("Акт КМО (%1)").arg(ActFilePattern()));
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    // Qt's own dialog rather than the platform's, and only a single existing file can be picked.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Cancelled or nothing selected gives an empty path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool AskRecovery(QWidget *parent, const QString &question)
{
    // Standard Yes and No buttons, named in Russian; only Yes gives true, anything else gives
    // false.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Внимание"), question, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setObjectName(QStringLiteral("RecoveryQuestion"));
    NameButtonsInRussian(box);
    return box.exec() == QMessageBox::Yes;
}

} // namespace kv
