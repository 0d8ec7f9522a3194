// Kills the real save at random moments and checks that the act file is
// always the old or the new act, whole, and that the clean-up of the next
// start leaves no temporary file behind. Run by hand, never by ctest:
//
//   bench_kill_save [kills=300] [seconds=300]
//
// The parent starts this program again as a writer (bench_kill_save --writer
// FOLDER), which saves acts of changing versions and sizes in a loop through
// WriteActFile, the function SaveState uses; after a random delay the parent
// kills it with SIGKILL, reads the act, and runs the start-up clean-up
// (RemoveSaveLeftovers). Each version's header names it, and its defects are
// a function of it, so "whole" means: read without fault or loss, and every
// byte what that version's writer wrote.
#include "model/actfile.h"
#include "model/storage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

using namespace kv;

namespace {

const QString kName = QStringLiteral("ПД-3 05.03.2012.cod");

// Version v: one act in four large (about 8 MB, so kills often land inside
// the write), the rest small.
int DefectsOf(quint32 v) { return v % 4 == 0 ? 80000 : int(1 + v % 97); }

QByteArray ActOf(quint32 v)
{
    ActHeader h;
    h.Texts[HeaderField::Date] = QStringLiteral("05.03.2012");
    h.Texts[HeaderField::Section] = QStringLiteral("3");
    h.Texts[HeaderField::Station] = QStringLiteral("v%1").arg(v);
    DefectList list;
    const int n = DefectsOf(v);
    list.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        DefectRecord r;
        r.Place = QStringLiteral("Стрелочный перевод № %1, версия %2").arg(i).arg(v);
        r.Kind = std::uint8_t((v + quint32(i)) % 122);
        if (KindHasDetail(r.Kind))
            r.Detail = QStringLiteral("деталь %1").arg(i % 13);
        r.DueDate = 40973 + i % 30;
        r.ResponsibleIndex = std::uint8_t(i % 7);
        if (ResponsibleHasName(r.ResponsibleIndex))
            r.ResponsibleName = QStringLiteral("Бригадир %1").arg(v % 5);
        r.Station = QStringLiteral("Лужки");
        r.Section = QStringLiteral("3");
        list.push_back(std::move(r));
    }
    return EncodeAct(h, list);
}

// The writer: saves version after version until it is killed.
int Writer(const QString &folder)
{
    const QString path = folder + u'/' + kName;
    for (quint32 v = QRandomGenerator::global()->bounded(1u << 20) * 4 + 1;; ++v) {
        const ActReadResult act = DecodeAct(ActOf(v));
        const Result saved = WriteActFile(path, act.Header, act.Defects, ActWrite{true, folder});
        if (!saved) {
            std::fprintf(stderr, "writer: %s\n", qPrintable(saved.message()));
            return 1;
        }
    }
}

// The version whose bytes the file holds, or 0 when it is not a whole act.
quint32 WholeVersion(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = f.readAll();
    const ActReadResult r = DecodeAct(bytes);
    if (!r.Exact() || !r.Header.Texts[HeaderField::Station].startsWith(u'v'))
        return 0;
    bool ok = false;
    const quint32 v = r.Header.Texts[HeaderField::Station].mid(1).toUInt(&ok);
    return ok && bytes == ActOf(v) ? v : 0;
}

QStringList Leftovers(const QString &folder)
{
    QStringList out;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name != kName)
            out << name;
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == u"--writer")
        return Writer(args[2]);
    const int kills = args.size() > 1 ? args[1].toInt() : 300;
    const int seconds = args.size() > 2 ? args[2].toInt() : 300;
    QTemporaryDir dir;
    if (!dir.isValid() || kills <= 0 || seconds <= 0) {
        std::fprintf(stderr, "usage: bench_kill_save [kills] [seconds]\n");
        return 2;
    }
    const QString folder = dir.path();
    const QString path = folder + u'/' + kName;
    QFile first(path);
    if (!first.open(QIODevice::WriteOnly) || first.write(ActOf(2)) < 0)
        return 1;
    first.close();

    // How long one large save takes here: the kills are spread over a few of them.
    QElapsedTimer t;
    t.start();
    {
        const ActReadResult big = DecodeAct(ActOf(4));
        if (!WriteActFile(path, big.Header, big.Defects))
            return 1;
    }
    const qint64 bigSaveUs = std::max<qint64>(t.nsecsElapsed() / 1000, 1000);

    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QByteArray folderArg = QFile::encodeName(folder);
    int done = 0, whole = 0, broken = 0, leftoverKills = 0, leftoverFiles = 0, remaining = 0, unchanged = 0;
    quint32 last = WholeVersion(path);
    qint64 leftoverBytes = 0;
    QElapsedTimer total;
    total.start();
    while (done < kills && total.elapsed() < qint64(seconds) * 1000) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(self.constData(), self.constData(), "--writer", folderArg.constData(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        // From at once to four large saves later, in microseconds.
        const auto delay = QRandomGenerator::global()->bounded(quint32(4 * bigSaveUs + 20000));
        ::usleep(delay);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ++done;
        if (!WIFSIGNALED(status)) {
            std::fprintf(stderr, "the writer ended by itself (status %d)\n", status);
            return 1;
        }
        const quint32 v = WholeVersion(path);
        if (v == 0) {
            ++broken;
            std::fprintf(stderr, "kill %d: the act is not whole\n", done);
        } else {
            ++whole;
            unchanged += v == last ? 1 : 0;
            last = v;
        }
        const QStringList left = Leftovers(folder);
        if (!left.isEmpty()) {
            ++leftoverKills;
            leftoverFiles += int(left.size());
            for (const QString &name : left)
                leftoverBytes += QFileInfo(folder + u'/' + name).size();
        }
        // The next start's clean-up (the window passes "two seconds ago"; the
        // writer is dead, so "now" is as safe here).
        RemoveSaveLeftovers(folder, QDateTime::currentDateTime().addSecs(1));
        remaining += int(Leftovers(folder).size());
    }
    std::printf("%d kills in %.1f s (one large save: %.1f ms, act %.1f MB)\n", done, double(total.elapsed()) / 1000,
                double(bigSaveUs) / 1000, double(ActOf(4).size()) / 1e6);
    std::printf("act whole after the kill:       %d of %d (old act kept: %d, a newer one: %d)\n", whole, done,
                unchanged, whole - unchanged);
    std::printf("act not whole:                  %d\n", broken);
    std::printf("kills that left temporary files: %d (%d files, %.1f MB)\n", leftoverKills, leftoverFiles,
                double(leftoverBytes) / 1e6);
    std::printf("temporary files after clean-up: %d\n", remaining);
    return broken || remaining ? 1 : 0;
}
