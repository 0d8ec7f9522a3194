// Reads a saved word-processing document back: the zip with libzip, the XML
// with Qt's reader, and the few properties the act's layout is made of, with
// the document defaults of styles.xml applied.
#pragma once

#include <QFile>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <zip.h>

#include <vector>

namespace kvtest {

struct XNode {
    QString name;
    QHash<QString, QString> attrs;
    std::vector<XNode> kids;

    QString attr(const QString &n) const { return attrs.value(n); }
    bool has(const QString &n) const { return attrs.contains(n); }
    // Every element of that name below this one, in document order.
    std::vector<const XNode *> all(const QString &n) const
    {
        std::vector<const XNode *> out;
        collect(n, out);
        return out;
    }
    void collect(const QString &n, std::vector<const XNode *> &out) const
    {
        for (const XNode &k : kids) {
            if (k.name == n)
                out.push_back(&k);
            k.collect(n, out);
        }
    }
    QString childNames() const
    {
        QStringList names;
        for (const XNode &k : kids)
            names << k.name;
        return names.join(u' ');
    }
    const XNode *child(const QString &n) const
    {
        for (const XNode &k : kids)
            if (k.name == n)
                return &k;
        return nullptr;
    }
    std::vector<const XNode *> children(const QString &n) const
    {
        std::vector<const XNode *> out;
        for (const XNode &k : kids)
            if (k.name == n)
                out.push_back(&k);
        return out;
    }
    // The attribute of a child, or `missing` when there is no such child.
    QString childAttr(const QString &n, const QString &a, const QString &missing = {}) const
    {
        const XNode *c = child(n);
        return c ? c->attr(a) : missing;
    }
    QString text; // the characters of a w:t
};

inline void ReadXmlElement(QXmlStreamReader &r, XNode &node)
{
    node.name = r.qualifiedName().toString();
    for (const QXmlStreamAttribute &a : r.attributes())
        node.attrs.insert(a.qualifiedName().toString(), a.value().toString());
    while (r.readNext() != QXmlStreamReader::EndElement && !r.hasError()) {
        if (r.isStartElement()) {
            node.kids.emplace_back();
            ReadXmlElement(r, node.kids.back());
        } else if (r.isCharacters()) {
            node.text += r.text();
        }
    }
}

// The root element; `error` gets the parser's complaint, if any.
inline XNode ParseXml(const QByteArray &xml, QString *error)
{
    XNode root;
    QXmlStreamReader r(xml);
    while (!r.atEnd() && !r.hasError()) {
        if (r.readNext() == QXmlStreamReader::StartElement)
            ReadXmlElement(r, root);
    }
    *error = r.hasError() ? r.errorString() : QString();
    return root;
}

// Name to content of every entry; empty when the bytes are not a zip.
inline QMap<QString, QByteArray> Unzip(const QByteArray &bytes)
{
    QMap<QString, QByteArray> entries;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t *zip = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!zip) {
        if (source)
            zip_source_free(source);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t st;
        zip_file_t *f = nullptr;
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &st) < 0 || !(f = zip_fopen_index(zip, zip_uint64_t(i), 0)))
            continue;
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        if (zip_fread(f, data.data(), st.size) == zip_int64_t(st.size))
            entries.insert(QString::fromUtf8(st.name), data);
        zip_fclose(f);
    }
    zip_discard(zip);
    return entries;
}

// A saved document: the body's blocks and the defaults every run starts from.
struct SavedDocx {
    QString error; // empty when the package and both parts were read
    XNode document;
    XNode styles;

    explicit SavedDocx(const QByteArray &bytes)
    {
        const QMap<QString, QByteArray> parts = Unzip(bytes);
        if (!parts.contains(QStringLiteral("word/document.xml")) || !parts.contains(QStringLiteral("word/styles.xml"))) {
            error = QStringLiteral("not a document package");
            return;
        }
        QString e1, e2;
        document = ParseXml(parts.value(QStringLiteral("word/document.xml")), &e1);
        styles = ParseXml(parts.value(QStringLiteral("word/styles.xml")), &e2);
        error = e1.isEmpty() ? e2 : e1;
    }

    const XNode *body() const { return document.child(QStringLiteral("w:body")); }

    // "p" and "tbl" in the order of the body.
    QStringList blockKinds() const
    {
        QStringList out;
        if (const XNode *b = body())
            for (const XNode &k : b->kids)
                if (k.name == u"w:p" || k.name == u"w:tbl")
                    out << k.name.mid(2);
        return out;
    }
    // The n-th (1-based) paragraph or table of the body itself.
    const XNode *block(const QString &kind, int n) const
    {
        const XNode *b = body();
        if (!b)
            return nullptr;
        for (const XNode &k : b->kids)
            if (k.name == kind && --n == 0)
                return &k;
        return nullptr;
    }

    // Run properties as a run gets them: the run's own over the defaults.
    QString defaultFont() const
    {
        const XNode *d = styles.child(QStringLiteral("w:docDefaults"));
        const XNode *r = d ? d->child(QStringLiteral("w:rPrDefault")) : nullptr;
        const XNode *p = r ? r->child(QStringLiteral("w:rPr")) : nullptr;
        return p ? p->childAttr(QStringLiteral("w:rFonts"), QStringLiteral("w:ascii")) : QString();
    }
    double defaultSize() const
    {
        const XNode *d = styles.child(QStringLiteral("w:docDefaults"));
        const XNode *r = d ? d->child(QStringLiteral("w:rPrDefault")) : nullptr;
        const XNode *p = r ? r->child(QStringLiteral("w:rPr")) : nullptr;
        return p ? p->childAttr(QStringLiteral("w:sz"), QStringLiteral("w:val")).toDouble() / 2 : 0;
    }
};

// The text of a paragraph or a cell: runs joined, tabs and line breaks as
// '\t' and '\n', paragraphs of a cell joined with '\r'.
inline QString ParagraphText(const XNode &p)
{
    QString out;
    for (const XNode &r : p.kids) {
        if (r.name != u"w:r")
            continue;
        for (const XNode &k : r.kids) {
            if (k.name == u"w:t")
                out += k.text;
            else if (k.name == u"w:tab")
                out += u'\t';
            else if (k.name == u"w:br")
                out += u'\n';
        }
    }
    return out;
}

inline QString CellText(const XNode &tc)
{
    QStringList paras;
    for (const XNode *p : tc.children(QStringLiteral("w:p")))
        paras << ParagraphText(*p);
    return paras.join(u'\r');
}

} // namespace kvtest
