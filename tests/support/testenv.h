// Every test gets a temporary home: HOME, the XDG folders, the runtime
// folder and the temporary folder point into it, so no test touches the real
// documents or config, and what a test leaves in the temporary folder (the
// copies shown untitled) goes with the home.
//
// The program runs under its own name and in its users' Russian UTF-8 locale,
// and the home's name holds Cyrillic letters: every path the program makes
// (temporary folders, LibreOffice's profiles) is then a user's kind of path.
#pragma once

#include "model/version.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

#include <locale.h>

namespace kvtest {

// The locale the program's users have; tools/setup-debian.sh generates it.
inline const char *const kUsersLocale = "ru_RU.UTF-8";

// Sets LANG and LC_ALL to the users' locale when the system has it; before
// the application exists, which takes its locale from them.
inline bool UseUsersLocale()
{
    const locale_t users = newlocale(LC_ALL_MASK, kUsersLocale, nullptr);
    if (!users) {
        qWarning("%s is not generated (tools/setup-debian.sh): the test runs in the system's locale", kUsersLocale);
        return false;
    }
    freelocale(users);
    setenv("LANG", kUsersLocale, 1);
    setenv("LC_ALL", kUsersLocale, 1);
    return true;
}

struct TempHome {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/Карвелон-тест-XXXXXX")};
    TempHome()
    {
        const QByteArray root = dir.path().toUtf8();
        QDir(dir.path()).mkpath(QStringLiteral("Documents"));
        QDir(dir.path()).mkpath(QStringLiteral("config"));
        QDir(dir.path()).mkpath(QStringLiteral("runtime"));
        QDir(dir.path()).mkpath(QStringLiteral("tmp"));
        QFile::setPermissions(dir.path() + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setenv("HOME", root.constData(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
        setenv("XDG_STATE_HOME", (root + "/state").constData(), 1);
        setenv("XDG_RUNTIME_DIR", (root + "/runtime").constData(), 1);
        setenv("TMPDIR", (root + "/tmp").constData(), 1);
        // The offscreen platform's own screen (800×600) would make the window
        // scroll; the tests see it on a desktop screen unless they ask for another.
        if (qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")) == u"offscreen")
            setenv("QT_QPA_PLATFORM", "offscreen:configfile=" KV_TEST_DATA "/offscreen-screen.json", 1);
    }
    QString path() const { return dir.path(); }
    QString documents() const { return dir.path() + QStringLiteral("/Documents"); }
};

// A file of tests/data, read whole.
inline QByteArray Fixture(const char *name)
{
    QFile f(QStringLiteral(KV_TEST_DATA "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return f.readAll();
}

} // namespace kvtest

// Like QTEST_MAIN, with the users' locale and the temporary home set up before
// the application exists, and the application named as the program names itself.
#define KV_TEST_MAIN(TestClass, AppClass)                                                          \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        kvtest::UseUsersLocale();                                                                  \
        kvtest::TempHome home;                                                                     \
        AppClass app(argc, argv);                                                                  \
        AppClass::setApplicationName(kv::ProgramTitle());                                          \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
