// The pages' HTML: every text from the archive or the address escaped, one
// frame for every page, and no scripts: the pages work without them, and
// the policy the server sends forbids them.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <utility>
#include <vector>

namespace kv::web {

// A text as HTML content or a double-quoted attribute value.
QString Esc(const QString &text);

// An address inside the server with its query values encoded.
QString Link(const QString &path, const std::vector<std::pair<QString, QString>> &query);

// A whole page: the title, the user's name with "Выйти" when logged in, the body.
// For kUserMark the name is left as a mark that WithUser fills in, so that
// one page serves everyone who may see it.
QByteArray Page(const QString &title, const QString &user, const QString &body);
inline const QString kUserMark = QStringLiteral("\x01user");
QByteArray WithUser(QByteArray page, const QString &user);

// A table: the heading (already HTML) and the rows' cells (already HTML).
QString TableHtml(const QStringList &heading, const std::vector<QStringList> &rows, const QString &caption = {});

// The style sheet, served as /style.css (the policy allows no inline style).
QByteArray StyleSheet();

} // namespace kv::web
