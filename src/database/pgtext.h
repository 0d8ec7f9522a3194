// Texts, days and rows in the forms PostgreSQL reads and prints: what the
// archive's statements send and what its queries and COPY give back.
#pragma once

#include "model/dates.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <libpq-fe.h>

#include <vector>

namespace kv::db {

// A text as the archive holds it: UTF-8, a NUL (which PostgreSQL cannot
// store, and no Windows-1251 text means) as U+2400.
QByteArray Stored(const QString &text);
// Back: U+2400 as NUL.
QString Loaded(QByteArrayView utf8);
QString Loaded(const PGresult *r, int row, int column);

// A day number exactly: 17 significant digits read back to the same double.
QByteArray DayText(Day d);
// Not strtod: the user's locale may want a decimal comma.
Day DayOf(QByteArrayView text);

// A bytea as a parameter or a COPY field ("\x" and hex), and back.
QByteArray ByteaText(QByteArrayView bytes);
QByteArray ByteaOf(QByteArrayView text);

// A field of COPY's text form appended, its tabs, line ends and
// backslashes escaped.
void AppendCopyField(QByteArray &out, QByteArrayView value);

// One row of COPY's text form split into its fields, escapes undone. A
// field's bytes stay valid until the next Split.
class CopyRow {
public:
    // False when the row has fewer than `columns` fields.
    bool Split(const char *line, int size, int columns);
    QByteArrayView Field(int i) const { return m_fields[std::size_t(i)]; }
    bool IsNull(int i) const { return m_null[std::size_t(i)]; }

private:
    std::vector<QByteArrayView> m_fields;
    std::vector<bool> m_null;
    QByteArray m_unescaped;
};

} // namespace kv::db
