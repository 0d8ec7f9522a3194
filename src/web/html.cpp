/*
 * Builds the HTML pieces the web pages share: escaping, links inside the server with encoded query
 * values, the page frame, tables and the style sheet. TableHtml and Page's body take their parts
 * as finished HTML, so callers escape archive texts with Esc first. Page can leave a mark in place
 * of the user's name, and WithUser later swaps in the escaped name of whoever receives the page.
 */
#include "html.h"

#include <QUrl>

namespace kv::web {

// Replaces the five characters that matter in content and quoted attributes; for example a<"b"
// becomes a&lt;&quot;b&quot;. Each QChar is one UTF-16 unit, so surrogate pairs pass through
// untouched. The reserve is only a starting size, and the text grows past it when entities are
// added.
QString Esc(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        case u'\'': out += QStringLiteral("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

// Only the values are percent-encoded; the path and keys go in as given. For example ("/division",
// {{"d", "A B"}}) gives /division?d=A%20B. The result is a raw address: inside an attribute it
// still needs Esc, so that each & between pairs becomes &amp;.
QString Link(const QString &path, const std::vector<std::pair<QString, QString>> &query)
{
    QString out = path;
    // The first pair is led by '?' and each later pair by '&'.
    char sep = '?';
    for (const auto &[key, value] : query) {
        out += QLatin1Char(sep) + key + u'=' +
               QString::fromLatin1(QUrl::toPercentEncoding(value));
        sep = '&';
    }
    return out;
}

// The title is escaped here and appears in both title and h1, while body goes in as HTML. The
// three-argument arg fills the placeholders in one pass, so a "%1" inside the title or body is not
// substituted again.
QByteArray Page(const QString &title, const QString &user, const QString &body)
{
    QString top = QStringLiteral("<header><a href=\"/\">Архив дороги</a>");
    // Only a logged-in user gets the name and a logout form that posts to /logout; for kUserMark
    // the name slot holds the comment mark instead.
    if (!user.isEmpty())
        top += QStringLiteral("<form method=\"post\" action=\"/logout\"><span>%1</span> "
                              "<button type=\"submit\">Выйти</button></form>")
                   .arg(user == kUserMark ? QStringLiteral("<!--kv-user-->") : Esc(user));
    top += QStringLiteral("</header>");
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                          "<title>%1</title><link rel=\"stylesheet\" href=\"/style.css\"></head>\n<body>%2\n"
                          "<main><h1>%1</h1>\n%3</main></body></html>\n")
        .arg(Esc(title), top, body)
        .toUtf8();
}

// Only the first mark is replaced, and a page built without kUserMark comes back unchanged. sizeof
// counts the literal's closing zero, hence the minus one: the mark is 14 bytes.
QByteArray WithUser(QByteArray page, const QString &user)
{
    // The mark cannot come from the archive's texts: every '<' of theirs is escaped.
    const qsizetype at = page.indexOf("<!--kv-user-->");
    if (at >= 0)
        page.replace(at, qsizetype(sizeof "<!--kv-user-->") - 1, Esc(user).toUtf8());
    return page;
}

// Heading, cells and caption are inserted as they are, without escaping. Each row writes only its
// own cells, so rows need not match the heading's length.
QString TableHtml(const QStringList &heading, const std::vector<QStringList> &rows, const QString &caption)
{
    QString out = QStringLiteral("<table>");
    if (!caption.isEmpty())
        out += QStringLiteral("<caption>") + caption + QStringLiteral("</caption>");
    out += QStringLiteral("<thead><tr>");
    for (const QString &h : heading)
        out += QStringLiteral("<th>") + h + QStringLiteral("</th>");
    out += QStringLiteral("</tr></thead><tbody>\n");
    for (const QStringList &row : rows) {
        out += QStringLiteral("<tr>");
        for (const QString &cell : row)
            out += QStringLiteral("<td>") + cell + QStringLiteral("</td>");
        out += QStringLiteral("</tr>\n");
    }
    return out + QStringLiteral("</tbody></table>\n");
}

// A fixed byte string sent as is; the page builders use classes such as n, old, note, error and
// filter by name.
QByteArray StyleSheet()
{
    return QByteArrayLiteral(
        "body{font-family:\"Liberation Sans\",Arial,sans-serif;margin:0;color:#111}"
        "header{display:flex;justify-content:space-between;align-items:center;padding:.5em 1em;background:#234;}"
        "header a,header span{color:#fff}header form{margin:0}"
        "main{padding:0 1em 2em}table{border-collapse:collapse;margin:.5em 0 1.5em}"
        "th,td{border:1px solid #999;padding:.2em .5em;text-align:left;vertical-align:top}"
        "th{background:#eee}td.n{text-align:right}tr.total td{font-weight:bold}"
        ".old{color:#a00;font-weight:bold}.note{color:#555}.error{color:#a00}"
        "form.filter{margin:.5em 0}form.filter label{margin-right:1em}"
        "form.login{display:grid;gap:.5em;max-width:20em}"
        "figure.chart{margin:.5em 0 1.5em}figure.chart img{max-width:100%;height:auto;border:1px solid #ccc}"
        "figcaption{color:#555}\n");
}

} // namespace kv::web
