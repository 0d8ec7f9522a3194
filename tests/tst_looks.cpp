// karvelon-test: gui
// Every one of the 27 looks keeps every control visible: the edge of an
// empty field, an unticked box, the pictures of the command buttons and the
// captions all stand out from the window by a contrast of at least 3:1
// (what WCAG asks of a control). The real window, offscreen, drawn in each look.
#include "app/Osnovn_Unit.h"
#include "app/looks.h"
#include "testenv.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyleOption>
#include <QToolButton>
#include <QtTest>

using namespace kv;

namespace {

// The strongest contrast of any pixel of the part against the colour behind the control.
double StrongestContrast(const QImage &image, const QColor &behind)
{
    double best = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, ColourContrast(QColor(image.pixel(x, y)), behind));
    return best;
}

// The part of the control that must show: an unticked box's square, a field's
// edge, a button's picture (above its caption), a caption's letters.
QRect PartToSee(QWidget *w)
{
    if (auto *box = qobject_cast<QCheckBox *>(w)) {
        QStyleOptionButton o;
        o.initFrom(box);
        return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &o, box);
    }
    if (auto *radio = qobject_cast<QRadioButton *>(w)) {
        QStyleOptionButton o;
        o.initFrom(radio);
        return radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &o, radio);
    }
    if (auto *button = qobject_cast<QToolButton *>(w)) {
        if (button->icon().isNull())
            return w->rect();
        if (button->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
            return w->rect().adjusted(0, 0, 0, -(w->fontMetrics().height() + 4));
        return w->rect();
    }
    return w->rect();
}

bool MustShow(QWidget *w)
{
    if (!w->isVisible() || w->width() < 4 || w->height() < 4)
        return false;
    if (auto *label = qobject_cast<QLabel *>(w))
        return !label->text().trimmed().isEmpty();
    return qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w) || qobject_cast<QLineEdit *>(w) ||
           qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QToolButton *>(w);
}

} // namespace

class TestLooks : public QObject {
    Q_OBJECT
private slots:
    void cleanupTestCase() { ApplyLook(DefaultLook); }

    void everyControlVisible_data()
    {
        QTest::addColumn<int>("look");
        for (int i = 0; i < LookCount; ++i)
            QTest::newRow(qPrintable(QString::number(i) + u' ' + LookName(i))) << i;
    }
    void everyControlVisible()
    {
        QFETCH(int, look);
        TAForm1 w; // starts in the stored look (none stored: the default)
        QVERIFY(ApplyLook(look));
        QCOMPARE(QApplication::palette(&w).color(QPalette::Window), QApplication::palette().color(QPalette::Window));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QColor window = QApplication::palette().color(QPalette::Window);
        QStringList unseen;
        int checked = 0;
        for (QWidget *c : w.findChild<QWidget *>(QStringLiteral("ClientArea"))->findChildren<QWidget *>()) {
            if (!MustShow(c) || c->objectName().isEmpty() || qobject_cast<QLineEdit *>(c->parentWidget()))
                continue;
            // An unticked box is what vanished on black.
            if (auto *box = qobject_cast<QCheckBox *>(c))
                box->setChecked(false);
            const QImage part = c->grab(PartToSee(c)).toImage();
            const double contrast = StrongestContrast(part, window);
            if (contrast < 3.0)
                unseen << QStringLiteral("%1 (%2, %3:1)")
                              .arg(c->objectName(), QString::fromLatin1(c->metaObject()->className()))
                              .arg(contrast, 0, 'f', 2);
            ++checked;
        }
        QVERIFY(checked > 20);
        QVERIFY2(unseen.isEmpty(), qPrintable(unseen.join(u", ")));
    }
};

KV_TEST_MAIN(TestLooks, QApplication)
#include "tst_looks.moc"
