// Every test gets a temporary home: HOME, the XDG folders, the runtime
// folder and the temporary folder point into it, so no test touches the real
// documents or config, and what a test leaves in the temporary folder (the
// copies shown untitled) goes with the home.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

namespace kvtest {

struct TempHome {
    QTemporaryDir dir;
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
        setenv("XDG_RUNTIME_DIR", (root + "/runtime").constData(), 1);
        setenv("TMPDIR", (root + "/tmp").constData(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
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

// Like QTEST_MAIN, with the temporary home set up before the application exists.
#define KV_TEST_MAIN(TestClass, AppClass)                                                          \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        kvtest::TempHome home;                                                                     \
        AppClass app(argc, argv);                                                                  \
        TestClass tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
