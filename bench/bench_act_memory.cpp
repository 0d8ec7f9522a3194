// Memory that an act takes once read: the window's list (bytes per record)
// and karvelon-tool's listing, which streams. Run by hand, never by ctest:
//
//   bench_act_memory [megabytes=60]
//
// Two acts of about that size are written: one of the shortest items the
// format allows (27 bytes, empty texts: the worst case for memory per byte
// of file), and one as composition makes them (repeated stations, sections
// and places, which the reader shares). Each is read in a process of its own,
// whose peak resident size the parent takes from wait4: reading the bytes
// only (the baseline), reading them into a list as the window does, and
// karvelon-tool list with its output thrown away.
#include "model/actfile.h"
#include "model/storage.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

using namespace kv;

namespace {

// Peak resident size in bytes of a child running `argv`, its output to /dev/null.
qint64 PeakOf(const QList<QByteArray> &args)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        std::vector<char *> argv;
        for (const QByteArray &a : args)
            argv.push_back(const_cast<char *>(a.constData()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 1))
        return -1;
    return qint64(usage.ru_maxrss) * 1024;
}

// Writes an act of about `megabytes`; returns its records.
qint64 WriteAct(const QString &path, int megabytes, bool composed)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    ActHeader h;
    h.Texts[HeaderField::Date] = QStringLiteral("05.03.2012");
    // One block of items, written again and again behind one count.
    DefectList block;
    for (int i = 0; i < 1000; ++i) {
        DefectRecord r;
        r.Kind = 5;
        r.ResponsibleIndex = 1;
        if (composed) {
            r.Place = QStringLiteral("Стрелочный перевод № %1").arg(i / 3);
            r.Kind = std::uint8_t(i % 122);
            if (KindHasDetail(r.Kind))
                r.Detail = QStringLiteral("отступление %1 мм").arg(i % 17);
            r.DueDate = 40973 + i % 30;
            r.Station = QStringLiteral("Лужки-Сортировочная");
            r.Section = QStringLiteral("3");
        }
        block.push_back(r);
    }
    const QByteArray head = EncodeAct(h, {});
    const QByteArray items = EncodeAct(h, block).mid(head.size());
    const qint64 blocks = std::max<qint64>(1, (qint64(megabytes) << 20) / items.size());
    const qint64 records = blocks * 1000;
    QByteArray start = head;
    qToLittleEndian<std::int32_t>(std::int32_t(records - 1), start.data() + start.size() - 4);
    f.write(start);
    for (qint64 b = 0; b < blocks; ++b)
        f.write(items);
    return records;
}

int Child(const QString &mode, const QString &path)
{
    if (mode == u"--bytes")
        return ReadWholeFile(path, Operation::ReadAct).Bytes.isEmpty() ? 1 : 0;
    // As the window reads: into the act's own list, no second copy.
    DefectList list;
    const ActReadResult r = ReadActFile(path, list);
    return r.Fault ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1].startsWith(u"--"))
        return Child(args[1], args[2]);
    const int megabytes = args.size() > 1 ? args[1].toInt() : 60;
    QTemporaryDir dir;
    if (!dir.isValid() || megabytes <= 0 || (qint64(megabytes) << 20) > MaxFileSize) {
        std::fprintf(stderr, "usage: bench_act_memory [megabytes, at most %lld]\n", MaxFileSize >> 20);
        return 2;
    }
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    std::printf("sizeof(DefectRecord) = %zu bytes\n", sizeof(DefectRecord));
    for (bool composed : {false, true}) {
        const QString path = dir.filePath(composed ? QStringLiteral("composed.cod") : QStringLiteral("shortest.cod"));
        const qint64 records = WriteAct(path, megabytes, composed);
        const qint64 size = QFileInfo(path).size();
        const QByteArray file = QFile::encodeName(path);
        const qint64 baseline = PeakOf({self, "--bytes", file});
        const qint64 window = PeakOf({self, "--list", file});
        const qint64 tool = PeakOf({QByteArray(KV_TOOL_PATH), "list", file});
        std::printf("\n%s: %.1f MB, %lld records (%.1f bytes each in the file)\n",
                    composed ? "items as composition makes them" : "shortest items", double(size) / 1e6, records,
                    double(size) / double(records));
        std::printf("  bytes only (baseline):  peak %7.1f MB\n", double(baseline) / 1e6);
        std::printf("  into a list (window):   peak %7.1f MB = %.1f x the file; %.1f bytes per record over the baseline\n",
                    double(window) / 1e6, double(window) / double(size), double(window - baseline) / double(records));
        std::printf("  karvelon-tool list:     peak %7.1f MB = %.2f x the file\n", double(tool) / 1e6,
                    double(tool) / double(size));
    }
    return 0;
}
