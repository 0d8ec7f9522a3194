#include "scan.h"

#include "model/actlock.h"
#include "model/archive.h"
#include "model/binio.h"
#include "model/dates.h"
#include "model/storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

namespace kv {

namespace {

constexpr Day kNoDay = std::numeric_limits<Day>::quiet_NaN();
// No item of an act is shorter (seven fields, three of them empty texts):
// a count from a file never reserves more than its bytes could hold.
constexpr qsizetype kMinItemSize = 3 + 1 + 8 + 1 + 8 + 3 + 3;

// Consecutive items of an act mostly repeat their station, section and
// place: the same bytes as the item before take its number without a lookup.
class Slot {
public:
    TextId Read(ByteReader &in, qsizetype capacity, MergedList &list)
    {
        QByteArrayView bytes = in.TextBytes();
        if (bytes.size() > capacity)
            bytes = bytes.first(capacity); // one byte is one character
        if (bytes.size() != m_last.size() || !SameBytes(bytes.data(), m_last.data(), std::size_t(bytes.size()))) {
            m_last = bytes;
            m_id = list.InternBytes(bytes);
        }
        return m_id;
    }

private:
    QByteArrayView m_last;
    TextId m_id = 0;
};

// Upper case as the order compares names; the common characters inline.
inline char16_t Upper(char16_t c)
{
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? char16_t(c - 0x20) : c;
    if (c >= 0x410 && c <= 0x42F) // А..Я are capitals already
        return c;
    return c >= 0x430 && c <= 0x44F ? char16_t(c - 0x20) : QChar(c).toUpper().unicode();
}

QString UpperKey(QStringView name)
{
    QString key(name.size(), Qt::Uninitialized);
    QChar *out = key.data();
    for (const QChar c : name)
        *out++ = QChar(Upper(c.unicode()));
    return key;
}

// The mask as the Windows enumeration matches it: "*" any run, "?" any one
// character, letter case ignored.
bool Matches(QStringView mask, QStringView name)
{
    qsizetype m = 0, n = 0, star = -1, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || mask[m].toCaseFolded() == name[n].toCaseFolded())) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == u'*') {
            star = m++;
            resume = n;
        } else if (star >= 0) {
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

// A mask "*" followed by plain characters, as "*.cod": an ending compared
// without the general matcher's trials.
bool IsEndingMask(QStringView mask)
{
    return mask.startsWith(u'*') && !mask.sliced(1).contains(u'*') && !mask.sliced(1).contains(u'?');
}

// By code unit, as the order needs it; inline, as a sort calls it by the
// hundred thousand.
int CompareUnits(QStringView a, QStringView b)
{
    return std::u16string_view(a.utf16(), std::size_t(a.size())).compare(
        std::u16string_view(b.utf16(), std::size_t(b.size())));
}

bool KeyedLess(QStringView keyA, QStringView nameA, QStringView keyB, QStringView nameB)
{
    const int byKey = CompareUnits(keyA, keyB);
    return byKey != 0 ? byKey < 0 : CompareUnits(nameA, nameB) < 0;
}

// One folder's entries, listed before any is read: the names' upper-case
// keys and system names lie in two shared buffers, so a listing of ten
// thousand acts allocates a path per act and little else.
class Listing {
public:
    struct Entry {
        QString Path;          // the folder and the name, as the act will be known
        std::uint32_t KeyAt;   // the name in capitals, in m_keys
        std::uint32_t NativeAt; // the name as the system gave it, in m_natives
        std::uint32_t NameLength;
        bool Regular;
    };

    explicit Listing(const QString &prefix) : m_prefix(prefix) {}

    // Adds the entry when its name matches the mask.
    void Add(const char *native, bool regular, QStringView mask, bool endingMask)
    {
        const auto nativeLength = std::strlen(native);
        QString path(m_prefix.size() + qsizetype(nativeLength), Qt::Uninitialized);
        std::copy(m_prefix.begin(), m_prefix.end(), path.begin());
        // File names are UTF-8 here, as Qt takes them.
        QChar *end = m_decoder.appendToBuffer(path.data() + m_prefix.size(), QByteArrayView(native, qsizetype(nativeLength)));
        path.truncate(end - path.constData());
        const QStringView name = QStringView(path).sliced(m_prefix.size());
        if (endingMask ? !name.endsWith(mask.sliced(1), Qt::CaseInsensitive) : !Matches(mask, name))
            return;
        const auto keyAt = std::uint32_t(m_keys.size());
        const auto nameLength = std::uint32_t(name.size());
        for (const QChar c : name)
            m_keys.push_back(Upper(c.unicode()));
        const auto nativeAt = std::uint32_t(m_natives.size());
        m_natives.append(native, nativeLength + 1); // with its terminating zero, for the system
        m_entries.push_back(Entry{std::move(path), keyAt, nativeAt, nameLength, regular});
    }

    // The entries in name order.
    std::vector<std::uint32_t> Order() const
    {
        std::vector<std::uint32_t> order(m_entries.size());
        for (std::uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
            return KeyedLess(Key(a), Name(a), Key(b), Name(b));
        });
        return order;
    }

    Entry &At(std::uint32_t i) { return m_entries[i]; }
    std::size_t size() const { return m_entries.size(); }
    const char *Native(std::uint32_t i) const { return m_natives.data() + m_entries[i].NativeAt; }

private:
    QStringView Key(std::uint32_t i) const
    {
        return QStringView(m_keys.data() + m_entries[i].KeyAt, m_entries[i].NameLength);
    }
    QStringView Name(std::uint32_t i) const
    {
        return QStringView(m_entries[i].Path).sliced(m_prefix.size());
    }

    QString m_prefix;
    // Stateless: a name cut inside a character must not spill into the next.
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
    std::vector<Entry> m_entries;
    std::u16string m_keys;
    std::string m_natives;
};

// One act file's bytes as the reading thread leaves them for the scan, or
// why there are none.
struct Loaded {
    std::vector<char> Bytes;
    std::size_t Size = 0;
    std::optional<Failure> Fault;
};

// Reads the act `name` of the open folder whole into `slot`, by plain system
// calls into the slot's buffer, which is kept from act to act. Non-blocking:
// a pipe put in the file's place since the listing never blocks the open,
// and what was opened is checked again (ReadWholeFile's rules).
void Load(int folderFd, const char *name, const QString &path, Loaded &slot)
{
    slot.Size = 0;
    slot.Fault.reset();
    const int fd = ::openat(folderFd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        slot.Fault = Failure{Operation::ReadAct, path, CauseOfErrno(code), qt_error_string(code)};
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxFileSize) {
        ::close(fd);
        slot.Fault = Failure{Operation::ReadAct, path, S_ISREG(st.st_mode) ? Cause::TooLarge : Cause::NotRegular, {}};
        return;
    }
    std::vector<char> &buffer = slot.Bytes;
    buffer.resize(std::max<std::size_t>(buffer.size(), st.st_size > 0 ? std::size_t(st.st_size) + 1 : 4096));
    std::size_t size = 0;
    for (;;) {
        const std::size_t asked = buffer.size() - size;
        const ssize_t got = ::read(fd, buffer.data() + size, asked);
        if (got > 0) {
            size += std::size_t(got);
            // A regular file reads short only at its end.
            if (std::size_t(got) < asked)
                break;
            // Grown past the limit since fstat: no act the program wrote.
            if (size > std::size_t(MaxFileSize)) {
                ::close(fd);
                slot.Fault = Failure{Operation::ReadAct, path, Cause::TooLarge, {}};
                return;
            }
            buffer.resize(2 * buffer.size());
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            const int code = errno;
            ::close(fd);
            slot.Fault = Failure{Operation::ReadAct, path, CauseOfErrno(code), qt_error_string(code)};
            return;
        }
    }
    ::close(fd);
    slot.Size = size;
}

class Scanner {
public:
    explicit Scanner(ScanResult &into) : m_r(into) {}

    // The act files of one folder, read in name order.
    void ReadFiles(const QString &folder, const QString &mask)
    {
        const QString pattern = mask.isEmpty() ? QStringLiteral("*") : mask;
        const bool endingMask = IsEndingMask(pattern);
        const QByteArray native = QFile::encodeName(folder);
        DIR *listing = ::opendir(native.constData());
        if (!listing) {
            m_r.Failures.push_back(Failure{Operation::ScanFolder, folder, CauseOfErrno(errno), qt_error_string(errno)});
            return;
        }
        const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
        // Acts are opened relative to the listed folder: the system looks up
        // one name, not the whole path, per act.
        const int folderFd = ::dirfd(listing);
        Listing files(prefix);
        // The type comes with the listing; only links and unknown entries
        // need a look.
        while (const dirent *e = ::readdir(listing)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            bool regular = e->d_type == DT_REG;
            if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
                struct stat st;
                const bool known = ::fstatat(folderFd, e->d_name, &st, 0) == 0;
                if (known && S_ISDIR(st.st_mode))
                    continue;
                regular = known && S_ISREG(st.st_mode);
            } else if (e->d_type == DT_DIR) {
                continue;
            }
            files.Add(e->d_name, regular, pattern, endingMask);
        }
        const std::vector<std::uint32_t> order = files.Order();
        m_r.Acts.reserve(m_r.Acts.size() + files.size());
        m_filesLeft = files.size();

        // A second thread reads the files, in order, while this one decodes
        // those already read: on a warm cache the system's copying and the
        // decoding take about as long as each other.
        // File k goes to slot k % 32; the reader stays less than the ring
        // ahead of the files taken.
        std::array<Loaded, 32> ring;
        std::atomic<std::size_t> produced{0}, consumed{0};
        std::atomic<bool> stop{false};
        std::jthread reader([&] {
            for (std::size_t k = 0; k < order.size(); ++k) {
                for (std::size_t c; (c = consumed.load(std::memory_order_acquire)) + ring.size() <= k;)
                    consumed.wait(c, std::memory_order_acquire);
                if (stop.load(std::memory_order_relaxed))
                    return;
                Loaded &slot = ring[k % ring.size()];
                const Listing::Entry &f = files.At(order[k]);
                if (f.Regular) {
                    Load(folderFd, files.Native(order[k]), f.Path, slot);
                } else {
                    // Reading a pipe would wait for ever; a device is no act.
                    // A link that leads nowhere says why: gone, or round in a circle.
                    struct stat st;
                    const bool resolved = ::fstatat(folderFd, files.Native(order[k]), &st, 0) == 0;
                    slot.Fault = Failure{Operation::ReadAct, f.Path, resolved ? Cause::NotRegular : CauseOfErrno(errno), {}};
                }
                produced.store(k + 1, std::memory_order_release);
                produced.notify_one();
            }
        });
        // Should decoding throw, the reader never waits again and stops.
        const auto release = qScopeGuard([&] {
            stop.store(true, std::memory_order_relaxed);
            consumed.store(std::numeric_limits<std::size_t>::max() / 2, std::memory_order_release);
            consumed.notify_one();
        });
        for (std::size_t k = 0; k < order.size(); ++k) {
            --m_filesLeft;
            for (std::size_t p; (p = produced.load(std::memory_order_acquire)) <= k;)
                produced.wait(p, std::memory_order_acquire);
            Loaded &slot = ring[k % ring.size()];
            // The reader is done with this entry: its path can move.
            Listing::Entry &f = files.At(order[k]);
            if (slot.Fault)
                m_r.Failures.push_back(std::move(*slot.Fault));
            else
                TakeAct(std::move(f.Path), files.Native(order[k]),
                        QByteArrayView(slot.Bytes.data(), qsizetype(slot.Size)));
            consumed.store(k + 1, std::memory_order_release);
            consumed.notify_one();
        }
        reader.join();
        ::closedir(listing);
    }

    // One listed file of the open folder, read and decoded into the result.
    void ReadOne(int folderFd, const char *native, QString path, bool regular)
    {
        Loaded slot;
        if (regular) {
            Load(folderFd, native, path, slot);
        } else {
            struct stat st;
            const bool resolved = ::fstatat(folderFd, native, &st, 0) == 0;
            slot.Fault = Failure{Operation::ReadAct, path, resolved ? Cause::NotRegular : CauseOfErrno(errno), {}};
        }
        if (slot.Fault)
            m_r.Failures.push_back(std::move(*slot.Fault));
        else
            TakeAct(std::move(path), native, QByteArrayView(slot.Bytes.data(), qsizetype(slot.Size)));
    }

    void Walk(const QString &folder, const QString &mask)
    {
        ReadFiles(folder, mask);
        // Without QDir::Hidden: hidden folders are not entered, as the
        // Windows enumeration leaves them out. Links to folders could loop.
        QStringList subfolders =
            QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::NoSort);
        std::sort(subfolders.begin(), subfolders.end(), ActNameLess); // few: no keys needed
        for (const QString &name : subfolders) {
            const QString path = QDir(folder).filePath(name);
            if (!Listable(path))
                continue;
            Walk(path, mask);
        }
    }

    // Whether the folder can be listed; a folder that cannot is reported.
    bool Listable(const QString &folder)
    {
        // The system's own answer: missing, a link loop, a file on the way.
        struct stat st;
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0) {
            const int code = errno;
            const Cause why = CauseOfErrno(code);
            m_r.Failures.push_back(Failure{Operation::ScanFolder, folder, why,
                                          why == Cause::Other ? qt_error_string(code) : QString()});
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            m_r.Failures.push_back(Failure{Operation::ScanFolder, folder, Cause::IsFile, {}});
            return false;
        }
        const QFileInfo info(folder);
        if (!info.isReadable() || !info.isExecutable()) {
            m_r.Failures.push_back(Failure{Operation::ScanFolder, folder, Cause::NoPermission, {}});
            return false;
        }
        return true;
    }

private:
    // The act read from `path` into the merged list.
    void TakeAct(QString path, const char *nativeName, QByteArrayView bytes)
    {
        ScannedAct act;
        act.File = std::move(path);
        act.NativeName = QByteArray(nativeName);
        act.First = std::uint32_t(m_r.Records.size());
        qsizetype unread = 0;
        if (Decode(bytes, act, unread)) {
            if (unread > 0) {
                // More than the count declares: the records it declares are
                // read, the rest is told in the single-act reader's words.
                act.ExtraData = true;
                ActReadResult read = DecodeAct(bytes, [](const ActHeader &, const DefectRecord &) {});
                if (read.Fault) {
                    read.Fault->What = Operation::ReadAct;
                    read.Fault->File = act.File;
                    m_r.Failures.push_back(*read.Fault);
                }
            }
        } else {
            // Damaged: the reader of single acts says where, in its own
            // words, and gives the records before the damage.
            m_r.Records.Truncate(act.First);
            ActReadResult read = DecodeAct(bytes);
            act.Header = read.Header;
            for (const DefectRecord &d : read.Defects)
                m_r.Records.Append(d);
            act.Damaged = true;
            if (read.Fault) {
                read.Fault->What = Operation::ReadAct;
                read.Fault->File = act.File;
                m_r.Failures.push_back(*read.Fault);
            }
        }
        act.Count = std::uint32_t(m_r.Records.size() - act.First);
        act.Inspection = ParseDate(act.Header.Texts[HeaderField::Date]).value_or(kNoDay);
        if (std::isnan(act.Inspection)) {
            // Only a done record without a due date is measured against it.
            for (std::size_t i = act.First; i < act.First + act.Count; ++i) {
                const MergedRecord &m = m_r.Records[i];
                if (m.DoneDate != 0 && m.DueDate == 0) {
                    m_r.Failures.push_back(
                        Failure{Operation::ActDate, act.File, Cause::Other, act.Header.Texts[HeaderField::Date]});
                    break;
                }
            }
        }
        ++m_filesRead;
        m_r.Acts.push_back(std::move(act));
    }

    // The act's header into `act` and its records onto the list; false when
    // the bytes are damaged (what was appended is then the caller's to drop).
    // `unread`: the bytes after the records the count declares.
    bool Decode(QByteArrayView data, ScannedAct &act, qsizetype &unread)
    {
        MergedList &list = m_r.Records;
        ByteReader in(data);
        for (QString &t : act.Header.Texts) {
            QByteArrayView bytes = in.TextBytes();
            if (!in.Ok())
                return false;
            t = list.Text(list.InternBytes(bytes.first(std::min(bytes.size(), Cap::HeaderText))));
        }
        const std::int32_t last = in.I32();
        if (!in.Ok())
            return false;
        if (last < 0) {
            unread = in.Remaining();
            return true;
        }
        const qint64 count = qint64(last) + 1;
        Reserve(std::size_t(std::min<qint64>(count, in.Remaining() / kMinItemSize)));

        Slot place, detail, name, station, section;
        for (qint64 k = 0; k < count; ++k) {
            MergedRecord m;
            m.Place = place.Read(in, Cap::Place, list);
            m.Kind = in.U8();
            if (KindHasDetail(m.Kind))
                m.Detail = detail.Read(in, Cap::Detail, list);
            m.DueDate = in.F64();
            m.ResponsibleIndex = in.U8();
            if (ResponsibleHasName(m.ResponsibleIndex))
                m.ResponsibleName = name.Read(in, Cap::ResponsibleName, list);
            m.DoneDate = in.F64();
            m.Station = station.Read(in, Cap::Station, list);
            m.Section = section.Read(in, Cap::Section, list);
            if (!in.Ok())
                return false;
            list.Append(m);
        }
        unread = in.Remaining();
        return true;
    }

    // Room for this act's records and, when the list must grow anyway, for
    // the acts still to come in this folder at the average size so far: the
    // records are copied once or twice, not at every doubling.
    void Reserve(std::size_t records)
    {
        MergedList &list = m_r.Records;
        const std::size_t needed = list.size() + records;
        if (needed <= list.Capacity())
            return;
        const std::size_t average = (needed + m_filesRead) / (m_filesRead + 1);
        const std::size_t projected = needed + average * m_filesLeft + average * m_filesLeft / 16;
        list.Reserve(std::max(projected, 2 * list.Capacity()));
    }

    ScanResult &m_r;
    std::size_t m_filesRead = 0;
    std::size_t m_filesLeft = 0;
};

} // namespace

const ScannedAct &ScanResult::ActOf(std::size_t record) const
{
    // Acts are in record order; an empty act shares its First with the next.
    const auto after = std::upper_bound(Acts.begin(), Acts.end(), record,
                                        [](std::size_t r, const ScannedAct &a) { return r < a.First; });
    return *(after - 1);
}

bool ActNameLess(const QString &a, const QString &b)
{
    return KeyedLess(UpperKey(a), a, UpperKey(b), b);
}

ScanResult ScanActsFolder(const QString &folder, const QString &mask)
{
    ScanResult r;
    const QString path = folder.isEmpty() ? QDir::currentPath() : folder;
    Scanner scan(r);
    if (scan.Listable(path))
        scan.ReadFiles(path, mask);
    return r;
}

ScanResult ActsFolderCache::Scan(const QString &folder, const QString &mask)
{
    ScanResult out;
    m_read = 0;
    if (folder != m_folder || mask != m_mask) {
        m_files.clear();
        m_texts = MergedList();
        m_folder = folder;
        m_mask = mask;
    }
    Scanner scan(out);
    if (!scan.Listable(folder))
        return out;
    const QByteArray native = QFile::encodeName(folder);
    DIR *listing = ::opendir(native.constData());
    if (!listing) {
        out.Failures.push_back(Failure{Operation::ScanFolder, folder, CauseOfErrno(errno), qt_error_string(errno)});
        return out;
    }
    const auto close = qScopeGuard([&] { ::closedir(listing); });
    const int folderFd = ::dirfd(listing);
    const QString pattern = mask.isEmpty() ? QStringLiteral("*") : mask;
    const bool endingMask = IsEndingMask(pattern);
    Listing files(folder.endsWith(u'/') ? folder : folder + u'/');
    while (const dirent *e = ::readdir(listing)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0 || e->d_type == DT_DIR)
            continue;
        struct stat st;
        if ((e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) && ::fstatat(folderFd, e->d_name, &st, 0) == 0
            && S_ISDIR(st.st_mode))
            continue;
        files.Add(e->d_name, e->d_type == DT_REG, pattern, endingMask);
    }
    // First every act read or taken from the cache, its texts numbered;
    // then the whole made from them, over every text numbered so far.
    std::vector<Cached> acts;
    const std::vector<std::uint32_t> order = files.Order();
    acts.reserve(order.size());
    for (const std::uint32_t i : order) {
        const char *name = files.Native(i);
        Listing::Entry &f = files.At(i);
        struct stat st {};
        const bool known = ::fstatat(folderFd, name, &st, 0) == 0;
        const bool regular = known && S_ISREG(st.st_mode);
        Cached now;
        now.Device = std::uint64_t(st.st_dev);
        now.Inode = std::uint64_t(st.st_ino);
        now.Size = known ? std::int64_t(st.st_size) : -1;
        now.ModifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        auto was = m_files.find(name);
        if (regular && was != m_files.end() && was->second.Device == now.Device && was->second.Inode == now.Inode
            && was->second.Size == now.Size && was->second.ModifiedNs == now.ModifiedNs) {
            now.Act = std::move(was->second.Act);
            now.Ids = std::move(was->second.Ids);
        } else {
            Scanner one(now.Act);
            one.ReadOne(folderFd, name, f.Path, regular);
            now.Ids = m_texts.MapTextsOf(now.Act.Records);
            ++m_read;
        }
        now.Name = name;
        now.Regular = regular;
        acts.push_back(std::move(now));
    }
    out.Records = m_texts;
    std::unordered_map<std::string, Cached> kept;
    for (Cached &now : acts) {
        // Into the whole: the act's records numbered after those before it.
        for (const ScannedAct &a : now.Act.Acts) {
            ScannedAct act = a;
            act.First = std::uint32_t(out.Records.size());
            out.Records.AppendMapped(now.Act.Records, a.First, a.Count, now.Ids);
            out.Acts.push_back(std::move(act));
        }
        out.Failures.insert(out.Failures.end(), now.Act.Failures.begin(), now.Act.Failures.end());
        // A file that could not be read is tried again next time.
        if (now.Regular && now.Act.Failures.empty())
            kept.emplace(now.Name, std::move(now));
    }
    m_files = std::move(kept);
    return out;
}

void ActsFolderCache::Forget(const QStringList &paths)
{
    for (const QString &path : paths)
        m_files.erase(QFile::encodeName(QFileInfo(path).fileName()).toStdString());
}

void WalkActsFolder(const QString &path, const QString &mask, ScanResult &into)
{
    Scanner scan(into);
    if (scan.Listable(path))
        scan.Walk(path, mask);
}

ScanResult ScanActsTree(const QString &folder, const QString &mask)
{
    ScanResult r;
    WalkActsFolder(folder.isEmpty() ? QDir::currentPath() : folder, mask, r);
    return r;
}

ActStatistics StatisticsOf(const ScanResult &scan, const ScannedAct &act, Day today)
{
    ActStatistics s;
    for (std::size_t i = act.First; i < std::size_t(act.First) + act.Count; ++i) {
        const MergedRecord &m = scan.Records[i];
        CountDefect(s, m.DueDate, m.DoneDate, today, act.Inspection);
    }
    s.Total = act.Count;
    s.Open = s.Total - s.InTime - s.Late;
    return s;
}

ActStatistics MergedStatistics(const ScanResult &scan, Day today)
{
    ActStatistics s;
    for (const ScannedAct &act : scan.Acts)
        s += StatisticsOf(scan, act, today);
    return s;
}

namespace {

// Every record that was read is done (and there is one at least).
bool AllReadDone(const ScannedAct &act, const MergedList &records)
{
    if (act.Count == 0)
        return false;
    for (std::size_t i = act.First; i < std::size_t(act.First) + act.Count; ++i)
        if (records[i].DoneDate == 0)
            return false;
    return true;
}

} // namespace

bool IsWorkedOut(const ScannedAct &act, const MergedList &records)
{
    return act.ReadWhole() && AllReadDone(act, records);
}

void TakeMergedList(Session &session, const ScanResult &scan)
{
    session.Defects = scan.Records.ToDefectList();
    session.State.ActReadFault.reset();
    session.State.CurrentActPath = MergedListMarker;
}

ArchiveOutcome ArchiveWorkedOutActs(ScanResult &scan, const QString &actsFolder)
{
    ArchiveOutcome out;
    const QString folder = QDir(actsFolder).absolutePath();
    std::vector<bool> moved(scan.Acts.size(), false);
    const QString token = NewLockToken();
    for (std::size_t a = 0; a < scan.Acts.size(); ++a) {
        const ScannedAct &act = scan.Acts[a];
        // Only acts of the folder itself: an archived act stays archived.
        if (QFileInfo(act.File).absolutePath() != folder || !AllReadDone(act, scan.Records))
            continue;
        // An act read incompletely is refused with the reader's own words.
        Problem readFault;
        if (!act.ReadWhole()) {
            readFault = Failure{Operation::ReadAct, act.File, act.Damaged ? Cause::Damaged : Cause::ExtraData, {}};
            for (const Failure &f : scan.Failures)
                if (f.File == act.File && f.What == Operation::ReadAct) {
                    readFault = f;
                    break;
                }
        }
        // Another program may have the act open, or have written it since
        // the scan: it is taken (its lock) and judged again as it is now.
        const QString actPath = folder + u'/' + QFile::decodeName(act.NativeName);
        // A name that is not valid UTF-8 has no path as text to lock or read
        // by; the move alone guards it.
        const bool byText = QFile::encodeName(QFile::decodeName(act.NativeName)) == act.NativeName;
        if (!readFault && byText) {
            const LockAttempt lock = AcquireActLock(actPath, folder, token, {});
            if (lock.State != LockAttempt::State::Taken) {
                Failure f = lock.Fault.value_or(Failure{{}, {}, Cause::Held, HolderText(lock.Holder)});
                f.What = Operation::ArchiveAct;
                f.File = act.File;
                out.Failures.push_back(f);
                continue;
            }
        }
        const auto release = qScopeGuard([&] { ReleaseActLock(actPath, token); });
        if (!readFault && byText) {
            const ActReadResult now = ReadActFile(actPath);
            if (now.Fault || now.Defects.empty()
                || std::any_of(now.Defects.begin(), now.Defects.end(),
                               [](const DefectRecord &d) { return d.DoneDate == 0; }))
                continue;
        }
        // By the name the system gave: the act read is the act moved, even
        // when its name is not valid UTF-8.
        const ArchiveResult r = MoveActIntoArchive(folder, act.NativeName, readFault, token);
        if (!r) {
            out.Failures.push_back(*r.Fault);
            continue;
        }
        moved[a] = true;
        out.Archived << act.File;
        out.Kept << r.Kept;
        if (r.Leftover)
            out.Failures.push_back(*r.Leftover);
    }
    if (out.Archived.isEmpty())
        return out;

    // Drop the moved acts' records and renumber the rest.
    std::vector<bool> keep(scan.Records.size(), true);
    for (std::size_t a = 0; a < scan.Acts.size(); ++a)
        if (moved[a])
            std::fill_n(keep.begin() + scan.Acts[a].First, scan.Acts[a].Count, false);
    scan.Records.KeepIf([&](std::size_t i) { return bool(keep[i]); });
    std::vector<ScannedAct> acts;
    std::uint32_t first = 0;
    for (std::size_t a = 0; a < scan.Acts.size(); ++a) {
        if (moved[a])
            continue;
        ScannedAct act = std::move(scan.Acts[a]);
        act.First = first;
        first += act.Count;
        acts.push_back(std::move(act));
    }
    scan.Acts = std::move(acts);
    return out;
}

} // namespace kv
