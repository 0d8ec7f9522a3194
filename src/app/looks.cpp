#include "looks.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <array>

namespace kv {

namespace {

struct Scheme {
    const char16_t *name;
    QRgb window, base, text, highlight;
};

// Window, field, text and selection colours; the rest of each palette is
// derived from them as Qt derives a palette from a button colour.
constexpr std::array<Scheme, 13> kSchemes = {{
    {u"Светлый", 0xefefef, 0xffffff, 0x000000, 0x308cc6},
    {u"Тёмный", 0x353535, 0x2a2a2a, 0xf0f0f0, 0x2a82da},
    {u"Высокий контраст", 0x000000, 0x000000, 0xffff00, 0x00ffff},
    {u"Высокий контраст, светлый", 0xffffff, 0xffffff, 0x000000, 0x0000c0},
    {u"Голубой", 0xdce9f5, 0xf5f9fd, 0x0b2239, 0x1f6fb5},
    {u"Зелёный", 0xdcefdc, 0xf5fbf5, 0x0f2b0f, 0x2e8b57},
    {u"Песочный", 0xf0e6cc, 0xfbf7ec, 0x3b2f14, 0xb8860b},
    {u"Серый", 0xc8c8c8, 0xe6e6e6, 0x101010, 0x505050},
    {u"Сиреневый", 0xe6dcf0, 0xf8f4fc, 0x2a1740, 0x7b4fb0},
    {u"Морской", 0x1e3a4c, 0x12293a, 0xe0f0ff, 0x2fa4d9},
    {u"Графит", 0x2b2b2b, 0x1e1e1e, 0xd8d8d8, 0x8a8a8a},
    {u"Оливковый", 0xe3e6cf, 0xf7f8ee, 0x2c2f12, 0x6b8e23},
    {u"Вишнёвый", 0x4a1f2a, 0x3a1620, 0xf6e6ea, 0xc0396b},
}};

constexpr const char16_t *kStyles[] = {u"Fusion", u"Windows"};

QPalette PaletteOf(const Scheme &s)
{
    const QColor window(s.window), base(s.base), text(s.text), highlight(s.highlight);
    QPalette p(window, window);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, text.lighter(150));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, highlight.lightness() > 140 ? Qt::black : Qt::white);
    const QColor grey = window.lightness() > 128 ? window.darker(160) : window.lighter(180);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, grey);
    return p;
}

} // namespace

QString LookName(int index)
{
    if (index == DefaultLook)
        return QStringLiteral("Стандартный (Fusion)");
    if (index < 0 || index >= LookCount)
        return {};
    const auto style = std::size_t(index) / kSchemes.size();
    const auto scheme = std::size_t(index) % kSchemes.size();
    return QString::fromUtf16(kSchemes[scheme].name) + QStringLiteral(" (") + QString::fromUtf16(kStyles[style]) +
           u')';
}

bool ApplyLook(int index)
{
    const bool known = index >= 0 && index < LookCount;
    if (!known || index == DefaultLook) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(QApplication::style()->standardPalette());
        return known;
    }
    const auto style = std::size_t(index) / kSchemes.size();
    const auto scheme = std::size_t(index) % kSchemes.size();
    QApplication::setStyle(QStyleFactory::create(QString::fromUtf16(kStyles[style])));
    QApplication::setPalette(PaletteOf(kSchemes[scheme]));
    return true;
}

} // namespace kv
