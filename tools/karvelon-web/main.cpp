// karvelon-web: serves the road's archive read-only over HTTP, to people who
// log in with their own database roles. Listens on 127.0.0.1 unless told
// otherwise; a TLS proxy in front of it serves it to the road.
#include "web/server.h"

#include "model/clock.h"
#include "model/version.h"

#include <QCommandLineParser>
#include <QApplication>
#include <QHostAddress>

#include <algorithm>
#include <cstdio>

// Exits with 2 on a usage mistake and 3 when the address cannot be bound; otherwise returns
// whatever the event loop returns.
int main(int argc, char *argv[])
{
    // The act's PDF is laid out with Qt Gui's fonts and the charts drawn on Qt
    // Charts' graphics scene (widgets, never shown); a server has no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application is made only after QT_QPA_PLATFORM is set, because the platform is chosen
    // when it is constructed.
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("karvelon-web"));
    QCoreApplication::setApplicationVersion(kv::ProgramVersion());

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Архив дороги в браузере: только чтение, вход по роли PostgreSQL."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption db(QStringLiteral("db"),
                                QStringLiteral("архив дороги: адрес libpq без пользователя и пароля."),
                                QStringLiteral("АДРЕС"));
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("адрес, на котором слушать (127.0.0.1)."),
                                    QStringLiteral("АДРЕС"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("порт (8470; 0 - любой свободный)."),
                                  QStringLiteral("ПОРТ"), QStringLiteral("8470"));
    const QCommandLineOption soon(QStringLiteral("soon-days"),
                                  QStringLiteral("сколько рабочих дней вперёд считать «скоро» (3)."),
                                  QStringLiteral("ДНЕЙ"), QStringLiteral("3"));
    const QCommandLineOption idle(QStringLiteral("idle-minutes"),
                                  QStringLiteral("через сколько минут без запросов кончается вход (30)."),
                                  QStringLiteral("МИНУТ"), QStringLiteral("30"));
    const QCommandLineOption secure(QStringLiteral("secure-cookie"),
                                    QStringLiteral("cookie только по HTTPS (за прокси с TLS)."));
    parser.addOptions({db, listen, port, soon, idle, secure});
    // process answers --help and --version itself and ends the program on an unknown option.
    parser.process(app);

    if (!parser.isSet(db)) {
        std::fputs("karvelon-web: не указан архив (--db АДРЕС)\n", stderr);
        return 2;
    }
    kv::web::ServerOptions options;
    options.Archive = parser.value(db);
    // A soon value outside 1 to 30 is pulled inside; for example 45 becomes 30, and non-numeric
    // text (0 from toInt) becomes 1.
    options.SoonDays = std::clamp(parser.value(soon).toInt(), 1, 30);
    // The idle timeout is at least one minute, so 0 or non-numeric text gives 1.
    options.Limits.IdleMinutes = std::max(1, parser.value(idle).toInt());
    options.SecureCookie = parser.isSet(secure);
    // Only a literal IP address parses; a host name is not resolved and gives a null address.
    const QHostAddress address(parser.value(listen));
    if (address.isNull()) {
        std::fprintf(stderr, "karvelon-web: «%s» - не адрес\n", qPrintable(parser.value(listen)));
        return 2;
    }
    kv::SystemClock clock;
    kv::web::WebServer server(options, clock);
    // Non-numeric port text converts to 0, which asks for any free port; listen returns the port
    // actually bound, or 0 on failure.
    const quint16 bound = server.listen(address, quint16(parser.value(port).toUInt()));
    if (bound == 0) {
        std::fprintf(stderr, "karvelon-web: не удалось слушать %s:%s\n", qPrintable(parser.value(listen)),
                     qPrintable(parser.value(port)));
        return 3;
    }
    // The printed port is the bound one, so with --port 0 it shows the port the system picked.
    std::printf("karvelon-web слушает http://%s:%u/\n", qPrintable(address.toString()), unsigned(bound));
    std::fflush(stdout);
    return app.exec();
}
