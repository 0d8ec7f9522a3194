// Text rules shared by every subsystem. Inside the program texts are QString;
// files hold Windows-1251, converted only at the file boundary.
#pragma once

#include <QByteArray>
#include <QString>

namespace kv {

// True when the character has a Windows-1251 code.
bool IsCp1251(QChar c);
// The first character of the text that Windows-1251 cannot hold, or a null QChar.
QChar FirstNonCp1251(const QString &text);

// Encodes to Windows-1251. A character without a code becomes '?'; callers that
// must not lose anything check FirstNonCp1251 first (entry controls refuse such input).
QByteArray ToCp1251(const QString &text);
// Every byte decodes to a character of its own (0x98, which has none in
// Windows-1251, to U+0098), so ToCp1251(FromCp1251(bytes)) == bytes always.
QString FromCp1251(const char *data, qsizetype size);
inline QString FromCp1251(const QByteArray &bytes) { return FromCp1251(bytes.constData(), bytes.size()); }

// Upper case of one character as Windows-1251 has it (Cyrillic included);
// a character whose upper case has no Windows-1251 code stays as it is.
QChar UpperCp1251(QChar c);
QString UpperCp1251(const QString &text);

// Short strings keep their first `capacity` characters.
inline QString Cut(const QString &text, qsizetype capacity)
{
    return text.size() > capacity ? text.left(capacity) : text;
}

// Names typed by the user are stored with an upper-case first letter:
// texts shorter than three characters stay; otherwise leading blanks, full
// stops, commas and hyphens go and the first remaining letter is upper-cased.
QString CapitalizeFirstLetter(const QString &text);

// Order of stations and extra defects: both texts upper-cased, then compared
// by Windows-1251 code, a prefix first. Returns <0, 0, >0.
int CompareUpperCp1251(const QString &a, const QString &b);

} // namespace kv
