// karvelon-test: gui
// The defect list: showing and leaving it, row texts, deleting, sorting by
// station, the keys, notices and the error report, in the real window.
#include "windowparts.h"
#include "app/defectmodel.h"
#include "app/Osnovn_Unit.h"
#include "app/listpanel.h"
#include "entry/filecommands.h"
#include "noticecatcher.h"
#include "testenv.h"
#include "files.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace kv;

namespace {

// GUI tests that drive the real TAForm1 window and check its defect list, the list's columns and
// sorting, and the messages the window shows. Defects get into the session in two ways: through
// the entry form (fields filled, then DaleeClick) or directly through PendingDefect and
// AppendDefect. The list is then opened with Pred_SmotrClick, and the tests check the session's
// Defects vector, the list model's cells, the selection and the header. Form fields must be filled
// before DaleeClick, and the list must be opened before cell() is read. Tests that save acts call
// kvtest::CleanHome so that later tests start without saved files.
const QString kDate = QStringLiteral("05.03.2012");

// Fills the act's date, section, station and inspector fields that an entry needs. The loaded-act
// test passes section "3", and so the saved file is named "ПД-3 05.03.2012.cod".
void header(Form &f, const QString &station, const QString &section = QStringLiteral("12"))
{
    f.setText(u"DateEdit1", kDate);
    f.setText(u"ComboBoxNO", section);
    f.setText(u"ComboBox2", station);
    f.setText(u"Edit6", QStringLiteral("Петров"));
}

// Reads display text through the list's model, so it shows what the model offers rather than what
// the view paints; the rows exist only after the list has been opened.
QString cell(TAForm1 &w, int row, int column)
{
    return kvtest::ListModel(w)->data(kvtest::ListModel(w)->index(row, column), Qt::DisplayRole).toString();
}

// Collects the stations in the order the session stores them, so the sorting tests check that the
// Defects vector itself is reordered, not only the view.
QStringList stations(const Session &s)
{
    QStringList out;
    for (const DefectRecord &r : s.Defects)
        out << r.Station;
    return out;
}

} // namespace

class TestPreview : public QObject {
    Q_OBJECT
private slots:
    // With no defects, opening the list gives a warning notice instead of the panel, and the
    // session's preview flag stays unset.
    void emptyListWarns()
    {
        TAForm1 w;
        kvtest::NoticeCatcher notices;
        w.Pred_SmotrClick();
        QCOMPARE(notices.texts, QStringList{QStringLiteral("Нет неисправностей.")});
        QCOMPARE(notices.titles, QStringList{QStringLiteral("Внимание")});
        // The text is framed by fifteen blanks on each side.
        QCOMPARE(notices.rawTexts.first(), QString(15, u' ') + QStringLiteral("Нет неисправностей.") + QString(15, u' '));
        // notices.texts is compared without the padding and rawTexts with it, so the catcher keeps
        // both forms.
        QVERIFY(!w.form().visible(u"Panel1"));
        QVERIFY(!w.session().State.PreviewShown);
    }

    void showAndLeave()
    {
        TAForm1 w;
        w.show();
        Form &f = w.form();
        header(f, QStringLiteral("Лида"));
        f.setText(u"Edit1", QStringLiteral("Стр.3"));
        f.setTicked(u"CheckBox131", true);
        f.setTicked(u"CheckBox129", true);
        // A single DaleeClick with two boxes ticked stores two records, as the size check below
        // requires.
        w.DaleeClick();
        QCOMPARE(w.session().Defects.size(), std::size_t(2));

        w.Pred_SmotrClick();
        QVERIFY(f.visible(u"Panel1"));
        QVERIFY(w.session().State.PreviewShown);
        // While the list is open, the exit button reads "Назад" and the entry controls are
        // disabled, so no defect can be entered beneath the list.
        QCOMPARE(qobject_cast<QToolButton *>(w.control(u"Exitt"))->text(), QStringLiteral("Назад"));
        QVERIFY(!w.control(u"Dalee")->isEnabled());
        QVERIFY(!w.action(u"Dalle")->isEnabled());
        for (const char16_t *name : {u"Edit1", u"SpinEdit1", u"ComboBox17", u"ComboBox_Dop", u"ComboBox_DD", u"Label11"})
            QVERIFY(!f.enabled(name));
        QCOMPARE(kvtest::ListModel(w)->rowCount(), 2);
        // The first preview of the run selects the first row.
        QCOMPARE(w.list().view()->selectionModel()->selectedRows().value(0).row(), 0);
        // That first preview also clears the session's FirstPreview flag.
        QVERIFY(!w.session().State.FirstPreview);

        // "Назад" leaves the list and keeps the window.
        w.ExittClick();
        QVERIFY(w.isVisible());
        QVERIFY(!f.visible(u"Panel1"));
        QCOMPARE(qobject_cast<QToolButton *>(w.control(u"Exitt"))->text(), QStringLiteral("Выход"));
        QVERIFY(w.control(u"Dalee")->isEnabled() && w.action(u"Dalle")->isEnabled());
        QVERIFY(f.enabled(u"Edit1") && f.enabled(u"ComboBox_Dop"));

        // "Просмотр" toggles.
        w.Pred_SmotrClick();
        // The first click opens the list and the second closes it.
        w.Pred_SmotrClick();
        QVERIFY(!w.session().State.PreviewShown);
    }

    // Builds records directly, so each column's wording can be checked from exact field values
    // without going through the checkboxes.
    void rowTexts()
    {
        TAForm1 w;
        Form &f = w.form();
        f.setText(u"DateEdit1", kDate);
        const Day inspection = *ParseDate(kDate);
        auto add = [&](const DefectRecord &r) {
            w.session().PendingDefect = r;
            AppendDefect(w.session());
        };
        // The expectations below show how these records display: a deadline equal to the
        // inspection date reads "немедленно", responsible value 1 with section "12" reads "ПД-12",
        // and a zero completion date leaves column 5 empty.
        add({QStringLiteral("Стр.1"), 0, QStringLiteral("Убрать мусор."), inspection, 1, {}, 0, QStringLiteral("Лида"), QStringLiteral("12")});
        // A deadline of inspection + 1 is expected as "06.03.2012", one day after kDate, and
        // inspection + 2 as "07.03.2012". Kind 90 puts a fixed wording before the detail "4 мм.".
        add({QStringLiteral("Стр.2"), 90, QStringLiteral("4 мм."), inspection + 1, 5, QStringLiteral("Мастер Иванов"), inspection + 2,
             QStringLiteral("Лида"), QStringLiteral("12")});
        // For kind 12, the stored detail "лишнее" does not show; row 2 expects a fixed sentence
        // instead, and responsible value 2 reads "ПЧУ".
        add({QStringLiteral("Стр.3"), 12, QStringLiteral("лишнее"), inspection + 3, 2, {}, 0, QStringLiteral("Лида"), QStringLiteral("12")});
        w.Pred_SmotrClick();
        // Column 0 numbers rows from 1, and column 2 joins place and sentence with " - ".
        const QStringList row0 = {QStringLiteral("1"), QStringLiteral("Лида"), QStringLiteral("Стр.1 - Убрать мусор."),
                                  QStringLiteral("немедленно"), QStringLiteral("ПД-12"), QString()};
        const QStringList row1 = {QStringLiteral("2"), QStringLiteral("Лида"),
                                  QStringLiteral("Стр.2 - Уровень в корнях остряков - 4 мм."), QStringLiteral("06.03.2012"),
                                  QStringLiteral("Мастер Иванов"), QStringLiteral("07.03.2012")};
        for (int c = 0; c < 6; ++c) {
            QCOMPARE(cell(w, 0, c), row0[c]);
            QCOMPARE(cell(w, 1, c), row1[c]);
        }
        QCOMPARE(cell(w, 2, 2), QStringLiteral("Стр.3 - Обточить накат левого остряка."));
        QCOMPARE(cell(w, 2, 4), QStringLiteral("ПЧУ"));
        QCOMPARE(kvtest::ListModel(w)->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Выявленные недостатки"));
    }

    // Three ticked boxes give three records. Deleting removes the selected row from both the
    // session and the model.
    void deleteSelectsTheNeighbour()
    {
        TAForm1 w;
        Form &f = w.form();
        header(f, QStringLiteral("Лида"));
        f.setText(u"Edit1", QStringLiteral("Стр.3"));
        for (const char16_t *box : {u"CheckBox131", u"CheckBox128", u"CheckBox129"})
            f.setTicked(box, true);
        w.DaleeClick();
        w.Pred_SmotrClick();
        w.list().selectRow(2);
        w.list().UDal_L1Click();
        QCOMPARE(w.session().Defects.size(), std::size_t(2));
        QCOMPARE(kvtest::ListModel(w)->rowCount(), 2);
        // After the last row is deleted, the selection moves to the new last row, index 1.
        QCOMPARE(w.list().view()->selectionModel()->selectedRows().value(0).row(), 1);
        w.list().selectRow(0);
        w.list().UDal_L1Click();
        // After row 0 is deleted, the one left is the record entered second, with Kind 7.
        QCOMPARE(w.session().Defects.front().Kind, std::uint8_t(7));
        // No row is reselected here; this delete empties the list, which shows that the selection
        // had moved onto the remaining row.
        w.list().UDal_L1Click();
        QVERIFY(w.session().Defects.empty());
        QCOMPARE(kvtest::ListModel(w)->rowCount(), 0);
        w.list().UDal_L1Click(); // nothing left: nothing happens
        QVERIFY(w.session().Defects.empty());
    }

    // In Cyrillic order, Барановичи comes before Лида, which comes before Минск. This gives the
    // expected ascending and descending orders.
    void sortingByStation()
    {
        TAForm1 w;
        Form &f = w.form();
        for (const QString &station : {QStringLiteral("Лида"), QStringLiteral("Барановичи"), QStringLiteral("минск")}) {
            header(f, station);
            f.setText(u"Edit1", QStringLiteral("Стр.1"));
            f.setTicked(u"CheckBox131", true);
            w.DaleeClick();
        }
        // The station typed as "минск" is expected back capitalised, so entry changes the text.
        const QStringList entered = {QStringLiteral("Лида"), QStringLiteral("Барановичи"), QStringLiteral("Минск")};
        QCOMPARE(stations(w.session()), entered);
        // The first act after entering the act mode is not sorted.
        w.list().ListView1ColumnClick(1);
        QCOMPARE(stations(w.session()), entered);

        // Once the list was emptied ("Новый" saving it), sorting works.
        std::vector<DefectRecord> kept = w.session().Defects;
        // Saving through "Новый" closes the act, as the ActOpen check shows. This lifts the
        // no-sorting rule for the first act.
        w.New_MenClick();
        QVERIFY(!w.session().State.ActOpen);
        // The saved records are added back directly, because the entry form would open a new act.
        for (const DefectRecord &r : kept) {
            w.session().PendingDefect = r;
            AppendDefect(w.session());
        }
        w.list().ListView1ColumnClick(1); // SortColumn starts at 1: descending first
        QCOMPARE(stations(w.session()),
                 (QStringList{QStringLiteral("Минск"), QStringLiteral("Лида"), QStringLiteral("Барановичи")}));
        w.list().ListView1ColumnClick(1);
        QCOMPARE(stations(w.session()),
                 (QStringList{QStringLiteral("Барановичи"), QStringLiteral("Лида"), QStringLiteral("Минск")}));
        // After a click on column 2, a click on column 1 still gives ascending order, as the two
        // checks below expect.
        w.list().ListView1ColumnClick(2);
        w.list().ListView1ColumnClick(1);
        QCOMPARE(w.session().State.SortDescending, std::uint8_t(0));
        QCOMPARE(stations(w.session()).first(), QStringLiteral("Барановичи"));
    }

    void loadedActIsNotEditedFromTheList()
    {
        QString path;
        {
            TAForm1 w;
            Form &f = w.form();
            header(f, QStringLiteral("Лида"), QStringLiteral("3"));
            f.setText(u"Edit1", QStringLiteral("Стр.1"));
            f.setTicked(u"CheckBox131", true);
            f.setTicked(u"CheckBox128", true);
            w.DaleeClick();
            w.Soh_menClick();
            path = kvtest::ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod");
        }
        TAForm1 w;
        // The test expects an act loaded this way to be read-only from the list: deleting, the
        // delete action and sorting all leave the records unchanged.
        LoadActFile(w.form(), w.session(), path, true);
        w.Pred_SmotrClick();
        w.list().selectRow(0);
        w.list().UDal_L1Click();
        QCOMPARE(w.session().Defects.size(), std::size_t(2));
        QVERIFY(!w.action(u"UDal_L1")->isEnabled());
        const auto before = w.session().Defects;
        w.list().ListView1ColumnClick(1);
        QCOMPARE(w.session().Defects, before);
        // Removes the saved act so that later tests find no files.
        kvtest::CleanHome();
    }

    void keysRunTheCommands()
    {
        TAForm1 w;
        // The window must be shown, exposed and active so that the synthesized key events reach
        // the focused control.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        Form &f = w.form();
        header(f, QStringLiteral("Лида"));
        f.setText(u"Edit1", QStringLiteral("Стр.4"));
        f.setTicked(u"CheckBox131", true);
        f.setFocus(u"Edit1");
        QTest::keyClick(w.control(u"Edit1"), Qt::Key_Return);
        QCOMPARE(w.session().Defects.size(), std::size_t(1));
        // Enter runs "Далее" wherever the cursor stands, also in a drop-down or the kilometre.
        for (const char16_t *name : {u"ComboBox2", u"SpinEdit1", u"ComboBox_Dop", u"Edit231"}) {
            f.setText(u"Edit1", QStringLiteral("Стр.4"));
            f.setTicked(u"CheckBox131", true);
            QWidget *target = w.control(name);
            // The drop-downs are editable, and the key event must go to their inner line edit,
            // where the focus actually sits.
            if (auto *combo = qobject_cast<QComboBox *>(target))
                target = combo->lineEdit();
            target->setFocus();
            const std::size_t before = w.session().Defects.size();
            QTest::keyClick(target, Qt::Key_Return);
            // If the check fails, the message names the control that did not run "Далее".
            QVERIFY2(w.session().Defects.size() == before + 1, qPrintable(QString::fromUtf16(name)));
        }
        // Ctrl+L opens the list, whichever field has the focus.
        QTest::keyClick(w.control(u"Edit1"), Qt::Key_L, Qt::ControlModifier);
        QVERIFY(w.session().State.PreviewShown);
    }

    void escapedErrorIsShownAndTheProgramGoesOn()
    {
        TAForm1 w;
        kvtest::NoticeCatcher boxes;
        // runCommand catches the exception and shows its message text in a box.
        w.runCommand([] { throw std::runtime_error("Диск переполнен"); });
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("Диск переполнен")});
        // A second command still runs and changes the form, so the window keeps working after the
        // error.
        w.runCommand([&] { w.form().setText(u"Edit1", QStringLiteral("2")); });
        QCOMPARE(w.form().text(u"Edit1"), QStringLiteral("2"));
    }

    // The number and date columns show their texts whole in the list's font:
    // numbers from 10 up, "немедленно", a completion date.
    void columnsFitTheirTexts()
    {
        TAForm1 w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        Form &f = w.form();
        f.setText(u"DateEdit1", kDate);
        const Day inspection = *ParseDate(kDate);
        // Twelve records make the number column reach two digits. i % 2 alternates the deadline
        // between the inspection day, shown as "немедленно", and the next day, shown as a date.
        for (int i = 0; i < 12; ++i) {
            DefectRecord r{QStringLiteral("Стр.%1").arg(i + 1), 1, {}, inspection + (i % 2), 1, {}, 0,
                           QStringLiteral("Барановичи"), QStringLiteral("12")};
            // Only the last record gets a responsible name and a completion date, so that columns
            // 4 and 5 hold real text.
            if (i == 11) {
                r.ResponsibleIndex = 5;
                r.ResponsibleName = QStringLiteral("мастер Кравец");
                r.DoneDate = inspection + 3;
            }
            w.session().PendingDefect = r;
            AppendDefect(w.session());
        }
        w.Pred_SmotrClick();
        QCOMPARE(cell(w, 9, 0), QStringLiteral("10"));
        QCOMPARE(cell(w, 0, 3), QStringLiteral("немедленно"));
        QCOMPARE(cell(w, 11, 4), QStringLiteral("мастер Кравец"));
        for (int row : {0, 1, 9, 11})
            for (int column : {0, 3, 5})
                QVERIFY2(w.list().cellFits(row, column), qPrintable(QStringLiteral("%1, %2").arg(row).arg(column)));
        // Station and responsible give way to the sentence, which keeps at
        // least half the list; what they cut shows in their tool tips.
        QVERIFY(w.list().view()->columnWidth(2) * 2 >= w.list().view()->viewport()->width() - 2);
        // The sentence takes what the others leave, to the list's right edge.
        QHeaderView *header = w.list().view()->horizontalHeader();
        // The header's total length equals the viewport's width, so the columns leave no gap and
        // need no horizontal scrolling.
        QCOMPARE(header->length(), w.list().view()->viewport()->width());
    }

    // A cut cell shows its whole text as a tool tip, a whole one shows none;
    // the line below the list shows the current row's sentence whole.
    void wholeTextsOfCutCells()
    {
        TAForm1 w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        Form &f = w.form();
        f.setText(u"DateEdit1", kDate);
        const QString longDetail = QStringLiteral("Очистить водоотводную канаву вдоль пути от травы, мусора и "
                                                  "снега на всём протяжении перегона до входного светофора.");
        w.session().PendingDefect = {QStringLiteral("Стр.1"), 0, longDetail, *ParseDate(kDate) + 5, 1, {}, 0,
                                     QStringLiteral("Лида"), QStringLiteral("12")};
        AppendDefect(w.session());
        // Two equal records are added, and the second one's detail is shortened in the session
        // before the list opens, so the model is built from the changed text.
        AppendDefect(w.session());
        w.session().Defects[1].Detail = QStringLiteral("Коротко.");
        w.Pred_SmotrClick();
        const QString sentence = QStringLiteral("Стр.1 - ") + longDetail;
        QCOMPARE(cell(w, 0, 2), sentence);
        QVERIFY(!w.list().cellFits(0, 2));
        QVERIFY(w.list().cellFits(1, 2));

        QTableView *view = w.list().view();
        // Sends the same ToolTip help event that hovering produces, at the cell's centre, without
        // moving the real mouse.
        auto hover = [&](int row, int column) {
            const QPoint at = view->visualRect(kvtest::ListModel(w)->index(row, column)).center();
            QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
            QApplication::sendEvent(view->viewport(), &help);
        };
        hover(0, 2);
        // The tool tip appears through the event loop, so the check retries instead of testing
        // once.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), sentence);
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        // The earlier tip has already been hidden, so the check below shows that neither a whole
        // sentence nor a whole station cell shows one.
        hover(1, 2);
        hover(0, 1);
        QVERIFY(!QToolTip::isVisible());

        // The first preview selects the first row: its sentence, whole, below the list.
        auto *detail = qobject_cast<QLabel *>(w.control(u"ListDetail1"));
        QVERIFY(detail && detail->isVisible() && detail->wordWrap());
        QCOMPARE(detail->text(), QStringLiteral("1. ") + sentence);
        w.list().selectRow(1);
        QCOMPARE(detail->text(), QStringLiteral("2. Стр.1 - Коротко."));
    }

    // The header's arrow shows the order the list is in: by station, up or
    // down, once a click has sorted it; none in entry order.
    void sortArrowShowsTheOrder()
    {
        TAForm1 w;
        w.show();
        Form &f = w.form();
        QHeaderView *head = w.list().view()->horizontalHeader();
        auto arrow = [&] {
            return head->isSortIndicatorShown()
                       ? QStringLiteral("%1 %2").arg(head->sortIndicatorSection())
                             .arg(head->sortIndicatorOrder() == Qt::AscendingOrder ? QStringLiteral("вверх")
                                                                                      : QStringLiteral("вниз"))
                       : QStringLiteral("нет");
        };
        QCOMPARE(arrow(), QStringLiteral("нет"));
        auto enter = [&](const QString &station) {
            header(f, station);
            f.setText(u"Edit1", QStringLiteral("Стр.1"));
            f.setTicked(u"CheckBox131", true);
            w.DaleeClick();
        };
        // The first act after start-up is not sorted; the next one is.
        enter(QStringLiteral("Минск"));
        // Closing the first act makes the next act sortable, so the clicks below do reorder it.
        w.New_MenClick();
        enter(QStringLiteral("Барановичи"));
        enter(QStringLiteral("Лида"));
        w.Pred_SmotrClick();
        // A real mouse click 5 pixels inside section 1, halfway down the header, exercises the
        // header's own click handling.
        QTest::mouseClick(head->viewport(), Qt::LeftButton, {},
                          QPoint(head->sectionViewportPosition(1) + 5, head->height() / 2));
        QCOMPARE(stations(w.session()).first(), QStringLiteral("Лида"));
        // The first sort is descending, so the arrow points down.
        QCOMPARE(arrow(), QStringLiteral("1 вниз"));
        w.list().ListView1ColumnClick(1);
        QCOMPARE(arrow(), QStringLiteral("1 вверх"));
        // Another column reorders nothing: the list stays in station order.
        QTest::mouseClick(head->viewport(), Qt::LeftButton, {},
                          QPoint(head->sectionViewportPosition(3) + 5, head->height() / 2));
        QCOMPARE(arrow(), QStringLiteral("1 вверх"));
        // A defect added at the end: the list is in no column's order any more.
        w.ExittClick();
        f.setText(u"Edit1", QStringLiteral("Стр.2"));
        f.setTicked(u"CheckBox131", true);
        w.DaleeClick();
        QCOMPARE(arrow(), QStringLiteral("нет"));
        // New_MenClick saved an act, which is removed here.
        kvtest::CleanHome();
    }


    void checklistFollowsTypingWithinHalfASecond()
    {
        TAForm1 w;
        w.show();
        Form &f = w.form();
        // "Стр." is selected on entering the place: → keeps it before the number.
        QTest::keyClick(w.control(u"Edit1"), Qt::Key_Right);
        // Typing goes in after "Стр." because the Right key moved the cursor past the selected
        // prefix.
        QTest::keyClicks(w.control(u"Edit1"), QStringLiteral("12")); // «Стр.12»: still a switch
        // Waits longer than the half second the checklist takes to follow the typed place.
        QTest::qWait(600);
        QVERIFY(f.visible(u"GroupBox_Str") && !f.visible(u"GroupBox_Put"));
        QTest::keyClick(w.control(u"Edit1"), Qt::Key_Space); // «Стр.12 »: a blank makes it plain track
        // A blank after the number switches to the track checklist, and the test allows up to 700
        // ms for that to happen.
        QTRY_VERIFY_WITH_TIMEOUT(f.visible(u"GroupBox_Put") && !f.visible(u"GroupBox_Str"), 700);
    }
};

KV_TEST_MAIN(TestPreview, QApplication)
#include "tst_preview.moc"
