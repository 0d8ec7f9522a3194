#include "russian.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

namespace kv {

namespace {

// Qt's Russian catalogue leaves the key names in English ("Return"), and the
// menu shows "Далее" with its key.
class KeyNames : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, "QShortcut") != 0 || !source)
            return {};
        if (qstrcmp(source, "Return") == 0 || qstrcmp(source, "Enter") == 0)
            return QStringLiteral("Ввод");
        return {};
    }
};

} // namespace

bool InstallRussianTranslations(QCoreApplication &app)
{
    // Dates, month names and sizes (the calendar, the open dialog) read in
    // Russian too, whatever the system's language.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    static bool installed = false;
    static bool found = false;
    if (installed)
        return found;
    installed = true;
    auto *qt = new QTranslator(&app);
    found = qt->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (found)
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    // Installed last, so asked first: Qt's catalogue keeps "Return" as it is.
    QCoreApplication::installTranslator(new KeyNames(&app));
    return found;
}

void NameButtonsInRussian(QMessageBox &box)
{
    const struct {
        QMessageBox::StandardButton button;
        const char16_t *text;
    } names[] = {
        {QMessageBox::Ok, u"ОК"},
        {QMessageBox::Yes, u"Да"},
        {QMessageBox::No, u"Нет"},
        {QMessageBox::Cancel, u"Отмена"},
    };
    for (const auto &n : names)
        if (QAbstractButton *b = box.button(n.button))
            b->setText(QString::fromUtf16(n.text));
}

} // namespace kv
