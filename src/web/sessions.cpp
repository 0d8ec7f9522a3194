#include "sessions.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <algorithm>
#include <array>

namespace kv::web {

namespace {

QByteArray Hashed(const QByteArray &token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256);
}

// The longest wait between tries, however many failed.
constexpr qint64 kLongestWait = 60;

} // namespace

QByteArray Sessions::Start(const QString &user, std::shared_ptr<db::ArchiveReader> reader, const QDateTime &now)
{
    std::array<quint32, 8> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    const QByteArray token = QByteArray(reinterpret_cast<const char *>(random.data()), sizeof random)
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    auto s = std::make_shared<WebSession>();
    s->User = user;
    s->Reader = std::move(reader);
    s->Started = now;
    s->LastUse = now;
    const std::lock_guard hold(m_lock);
    m_sessions.insert(Hashed(token), std::move(s));
    return token;
}

bool Sessions::Expired(const WebSession &s, const QDateTime &now) const
{
    return s.LastUse.secsTo(now) > qint64(m_limits.IdleMinutes) * 60 ||
           s.Started.secsTo(now) > qint64(m_limits.LongestHours) * 3600;
}

std::shared_ptr<WebSession> Sessions::Find(const QByteArray &token, const QDateTime &now)
{
    if (token.isEmpty())
        return nullptr;
    const std::lock_guard hold(m_lock);
    const auto it = m_sessions.find(Hashed(token));
    if (it == m_sessions.end())
        return nullptr;
    if (Expired(**it, now) || !(*it)->Reader->Alive()) {
        m_sessions.erase(it);
        return nullptr;
    }
    (*it)->LastUse = now;
    return *it;
}

void Sessions::End(const QByteArray &token)
{
    const std::lock_guard hold(m_lock);
    m_sessions.remove(Hashed(token));
}

void Sessions::Sweep(const QDateTime &now)
{
    const std::lock_guard hold(m_lock);
    m_sessions.removeIf([&](const auto &it) { return Expired(*it.value(), now); });
    const auto stale = [&](const auto &it) { return it.value().Until.secsTo(now) > kLongestWait * 10; };
    m_byUser.removeIf(stale);
    m_byAddress.removeIf(stale);
}

qint64 Sessions::WaitBeforeLogin(const QString &user, const QString &address, const QDateTime &now) const
{
    const std::lock_guard hold(m_lock);
    qint64 wait = 0;
    for (const Failures &f : {m_byUser.value(user.toLower()), m_byAddress.value(address)})
        if (f.Until.isValid())
            wait = std::max(wait, now.msecsTo(f.Until));
    // Any part of a second is a second to wait.
    return (wait + 999) / 1000;
}

void Sessions::Note(Failures &f, const QDateTime &now)
{
    ++f.Count;
    // 2, 4, 8 ... seconds, a minute at most.
    f.Until = now.addSecs(std::min<qint64>(qint64(2) << std::min(f.Count - 1, 5), kLongestWait));
}

void Sessions::LoginFailed(const QString &user, const QString &address, const QDateTime &now)
{
    const std::lock_guard hold(m_lock);
    Note(m_byUser[user.toLower()], now);
    Note(m_byAddress[address], now);
}

void Sessions::LoginSucceeded(const QString &user)
{
    const std::lock_guard hold(m_lock);
    m_byUser.remove(user.toLower());
}

} // namespace kv::web
