#!/usr/bin/env python3
"""Writes the byte fixtures of the act and settings files.

The bytes are spelled out here from the file layouts, independently of the
C++ encoder, so the tests compare the program against an outside account of
the format. Run it from this folder; the files are committed.
"""
import datetime
import struct


def text(s):
    b = s.encode("cp1251")
    assert len(b) <= 255
    return struct.pack("<HB", len(b) + 1, len(b)) + b


def day(d, m, y):
    return float((datetime.date(y, m, d) - datetime.date(1899, 12, 30)).days)


def item(place, kind, detail, due, resp, name, done, station, section):
    out = text(place) + struct.pack("<B", kind)
    if kind == 0 or 82 <= kind <= 93:
        out += text(detail)
    out += struct.pack("<dB", due, resp)
    if resp > 4:
        out += text(name)
    return out + struct.pack("<d", done) + text(station) + text(section)


# An act of 05.03.2012, section 3, whose items show both optional fields.
inspection = day(5, 3, 2012)
header = ["05.03.2012", "3", "Лужки", "Петров П.П.", "Иванов И.И.", "ПЧ",
          "Сидоров С.С.", "ПЧЗ", "Кузнецов К.К.", "ПЧУ"]
items = [
    ("", 5, None, inspection, 1, None, 0.0),
    ("Стр. № 12", 0, "Мусор на пути", inspection + 3, 0, None, 0.0),
    ("Стр. № 12", 81, None, inspection + 7, 2, None, 0.0),
    ("Путь 1, км 12 пк 3", 82, "5 мм", inspection + 1, 3, None, 0.0),
    ("Путь 1, км 12 пк 3", 93, "10 мм", inspection + 14, 4, None, day(6, 3, 2012)),
    ("Путь 1, км 12 пк 4", 94, None, inspection + 30, 5, "Бригадир Орлов", day(12, 3, 2012)),
    ("Путь 2", 7, None, inspection + 2, 200, "Мастер", 0.0),
]
act = b"".join(text(t) for t in header) + struct.pack("<i", len(items) - 1)
for place, kind, detail, due, resp, name, done in items:
    act += item(place, kind, detail, due, resp, name, done, "Лужки", "3")
open("act-kinds.cod", "wb").write(act)

# Settings with lower-case names (capitalised on reading), a three-character
# section number and extra defects out of order (sorted after reading).
settings = struct.pack("<B", 1) + text("иванов И.И.") + text("начальник")
members = [("петров П.П.", "пчз"), ("Сидоров С.С.", "ПЧУ")]
settings += struct.pack("<i", len(members) - 1)
for name, title in members:
    settings += text(name) + text(title)
stations = [("орлов О.О.", "3", "лужки"), ("Козлов К.К.", "123", "Вырица")]
settings += struct.pack("<i", len(stations) - 1)
for master, section, station in stations:
    settings += text(master) + text(section) + text(station)
extras = [("трещина в шпале", 3), ("Загрязнение балласта", -10)]
settings += struct.pack("<i", len(extras) - 1)
for t, days in extras:
    settings += text(t) + struct.pack("<h", days)
settings += struct.pack("<i", 5)
open("settings-full.ini", "wb").write(settings)

# Empty lists are written as LastIndex -1; this file ends before the skin.
empty = struct.pack("<B", 0) + text("") + text("") + struct.pack("<iii", -1, -1, -1)
open("settings-empty-noskin.ini", "wb").write(empty)
