"""The act document of bench_act_document written with python-docx, as the
reference the program's own engine is measured against.

    act_document_docx.py ROWS.tsv OUT.docx RUNS

ROWS.tsv (UTF-8) holds the header lines "title", "opening", then the
commission as "person<TAB>title<TAB>name", then the defect table's rows as
"row<TAB>five cells" ("station<TAB>..." for a station row). Prints the median
time of building and saving the document, in milliseconds, measured here so
that the interpreter's start and the import are not counted.
"""
import statistics
import sys
import time

from docx import Document
from docx.enum.table import WD_CELL_VERTICAL_ALIGNMENT, WD_ROW_HEIGHT_RULE
from docx.enum.text import WD_ALIGN_PARAGRAPH
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
from docx.shared import Pt
from docx.table import _Cell

CENTER = WD_ALIGN_PARAGRAPH.CENTER
LEFT = WD_ALIGN_PARAGRAPH.LEFT
RIGHT = WD_ALIGN_PARAGRAPH.RIGHT


def read(path):
    title = opening = None
    people, rows = [], []
    with open(path, encoding="utf-8") as f:
        for line in f:
            kind, *fields = line.rstrip("\n").split("\t")
            if kind == "title":
                title = fields[0]
            elif kind == "opening":
                opening = fields[0]
            elif kind == "person":
                people.append(fields)
            else:
                rows.append((kind, fields))
    return title, opening, people, rows


def write_text(paragraph, text, size, bold, alignment):
    run = paragraph.add_run(text)
    run.font.name = "Times New Roman"
    run.font.size = Pt(size)
    run.font.bold = bold
    run.font.italic = False
    paragraph.alignment = alignment


def cells_of(table, row):
    # Row.cells walks the whole table each time, which makes a long table
    # quadratic; the row's own cells are what it finds, so take them directly
    # and measure python-docx at its best.
    return [_Cell(tc, table) for tc in row._tr.tc_lst]


def set_cell(cell, text, size, bold, alignment):
    write_text(cell.paragraphs[0], text, size, bold, alignment)


def fixed(table, widths):
    table.autofit = False
    for row in table.rows:
        for cell, width in zip(cells_of(table, row), widths):
            cell.width = Pt(width)


def no_padding(table):
    tbl_pr = table._tbl.tblPr
    margins = OxmlElement("w:tblCellMar")
    for side in ("left", "right"):
        m = OxmlElement("w:" + side)
        m.set(qn("w:w"), "0")
        m.set(qn("w:type"), "dxa")
        margins.append(m)
    tbl_pr.append(margins)


def build(title, opening, people, rows, out):
    doc = Document()
    section = doc.sections[0]
    section.left_margin, section.right_margin = Pt(60), Pt(20)
    section.top_margin, section.bottom_margin = Pt(36), Pt(36)

    p = doc.paragraphs[0] if doc.paragraphs else doc.add_paragraph()
    p.paragraph_format.first_line_indent = Pt(20)
    write_text(p, title, 14, True, CENTER)
    for text in opening.split("\r"):
        write_text(doc.add_paragraph(), text, 12, False, CENTER)

    commission = doc.add_table(rows=len(people), cols=3)
    for r, (first, post, name) in enumerate(people):
        row = commission.rows[r]
        row.height, row.height_rule = Pt(15), WD_ROW_HEIGHT_RULE.AT_LEAST
        for cell, text in zip(cells_of(commission, row), (first, post, name)):
            set_cell(cell, text, 12, False, LEFT)
    fixed(commission, (145, 70, 270))
    write_text(doc.add_paragraph(), "", 14, True, CENTER)

    defects = doc.add_table(rows=1, cols=5)
    defects.style = "Table Grid"
    no_padding(defects)
    heading = defects.rows[0]
    heading.height, heading.height_rule = Pt(20), WD_ROW_HEIGHT_RULE.AT_LEAST
    for cell, text in zip(cells_of(defects, heading),
                          ("№ п/п", "Выявленные недостатки", "Срок устранения",
                           "Ответствен. за устранение", "Отметка об устранении")):
        cell.vertical_alignment = WD_CELL_VERTICAL_ALIGNMENT.CENTER
        set_cell(cell, text, 12, True, CENTER)
    for kind, fields in rows:
        row = defects.add_row()
        row.height, row.height_rule = Pt(20), WD_ROW_HEIGHT_RULE.AT_LEAST
        cells = cells_of(defects, row)
        if kind == "station":
            set_cell(cells[1], fields[1], 12, True, CENTER)
            set_cell(cells[4], " ", 12, True, CENTER)
        else:
            for c, text in enumerate(fields):
                set_cell(cells[c], text, 12, False, LEFT if c == 1 else CENTER)
    fixed(defects, (28, 270, 70, 75, 70))

    write_text(doc.add_paragraph(), "", 14, True, CENTER)
    write_text(doc.add_paragraph(), "", 14, True, CENTER)
    signatures = doc.add_table(rows=len(people), cols=3)
    for r, (_, post, name) in enumerate(people):
        row = signatures.rows[r]
        row.height, row.height_rule = Pt(50), WD_ROW_HEIGHT_RULE.AT_LEAST
        cells = cells_of(signatures, row)
        set_cell(cells[0], post, 12, False, RIGHT)
        set_cell(cells[2], name, 12, False, LEFT)
    fixed(signatures, (150, 200, 180))
    doc.save(out)


def main():
    rows_path, out, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    data = read(rows_path)
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        build(*data, out)
        times.append((time.perf_counter() - start) * 1000)
    print(f"{statistics.median(times):.3f}")


if __name__ == "__main__":
    main()
