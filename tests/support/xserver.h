// A real X server (Xvfb) of a given screen size for tests that need what
// the offscreen platform cannot show: windows of another process, their
// titles and places, keys sent to them.
#pragma once

#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QtTest>

namespace kvtest {

struct XWindow {
    QString name;
    QRect geometry; // in the screen
    QString id;     // the X window's: another box of the same name has another
};

class XServer {
public:
    // Starts Xvfb on a free display (it picks the number and tells it).
    explicit XServer(QSize screen)
    {
        m_xvfb.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                      QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                      // A reset when the last client leaves would refuse the next one meanwhile.
                      QStringLiteral("-noreset")});
        if (!m_xvfb.waitForStarted(10000))
            qFatal("Xvfb does not start (tools/setup-debian.sh installs it)");
        QByteArray said;
        while (!said.contains('\n') && m_xvfb.waitForReadyRead(20000))
            said += m_xvfb.readAllStandardOutput();
        m_display = QStringLiteral(":") + QString::fromLatin1(said.trimmed());
        if (m_display == u":")
            qFatal("Xvfb did not tell its display");
    }
    ~XServer()
    {
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(5000))
            m_xvfb.kill();
        m_xvfb.waitForFinished();
    }
    QString display() const { return m_display; }

    // The environment of a program shown on this server.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

    // The mapped top-level windows that have a name.
    QList<XWindow> windows() const
    {
        QProcess info;
        info.setProcessEnvironment(environment());
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
        info.waitForFinished(10000);
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        // 0x200004 "Title": ("karvelon" "karvelon")  1090x878+0+0  +138+-55
        static const QRegularExpression line(
            QStringLiteral(R"re((0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))re"));
        QList<XWindow> found;
        for (const QString &l : out.split(u'\n')) {
            const QRegularExpressionMatch m = line.match(l);
            // Qt's 1×1 group leader carries the title too; it is no window one sees.
            if (!m.hasMatch() || m.captured(3).toInt() <= 1 || m.captured(4).toInt() <= 1)
                continue;
            found.append({m.captured(2),
                          QRect(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(3).toInt(), m.captured(4).toInt()),
                          m.captured(1)});
        }
        return found;
    }
    // The names of the windows shown now.
    QStringList windowNames() const
    {
        QStringList names;
        for (const XWindow &w : windows())
            names << w.name;
        return names;
    }
    // Keys (xdotool's names) to the window that has the focus.
    void key(const QString &keys) const
    {
        QProcess x;
        x.setProcessEnvironment(environment());
        x.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
        if (!x.waitForFinished(10000) || x.exitCode() != 0)
            qFatal("xdotool failed (tools/setup-debian.sh installs it)");
    }

private:
    QProcess m_xvfb;
    QString m_display;
};

} // namespace kvtest
