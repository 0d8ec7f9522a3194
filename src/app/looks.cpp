/*
 * Turns a look index into a Qt style and palette for the whole application, and offers the list of
 * looks to pick from. An index below 26 splits into a style (index / 13: Fusion, then Windows) and
 * a colour scheme (index % 13). Look 26 is Fusion with its standard palette. Every style is
 * wrapped in VisibleEdgesStyle, which paints over what the base style drew: an edge blended from
 * the text colour into the window colour, and a plate under pictures too close to the window
 * colour.
 */
#include "looks.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QVBoxLayout>

#include <cmath>

#include <array>

namespace kv {

namespace {

// One colour scheme: its Russian name and the four colours PaletteOf builds a whole palette from.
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

// Indexed by index / 13, so looks 0..12 use Fusion and 13..25 Windows; 26 would fall past the end
// and is handled apart.
constexpr const char16_t *kStyles[] = {u"Fusion", u"Windows"};

QPalette PaletteOf(const Scheme &s)
{
    const QColor window(s.window), base(s.base), text(s.text), highlight(s.highlight);
    // QPalette(button, window) derives the remaining shades from the button colour, here the
    // window colour too; the roles below are then set over what it derived.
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
    // Selected text is black on a light selection and white otherwise, by HSL lightness 0..255:
    // 0x308cc6 has (198 + 48) / 2 = 123, so its selected text is white.
    p.setColor(QPalette::HighlightedText, highlight.lightness() > 140 ? Qt::black : Qt::white);
    // Disabled texts halfway to the text colour: a shade of black is black.
    const QColor grey((window.red() + text.red()) / 2, (window.green() + text.green()) / 2,
                      (window.blue() + text.blue()) / 2);
    // In the dark scheme the window's 0x35 and the text's 0xf0 give (53 + 240) / 2 = 146 per
    // channel, 0x929292, for these three disabled roles; the active and inactive groups keep the
    // full text colour.
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, grey);
    return p;
}

// What the styles draw around fields and tick boxes is derived from the
// window colour (a shade darker); on a black window that is black again, and
// in light schemes barely darker. Every look gets an edge that stands out:
// a blend of the text colour into the window colour, strong enough to see.
class VisibleEdgesStyle : public QProxyStyle {
public:
    explicit VisibleEdgesStyle(QStyle *base) : QProxyStyle(base) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        // The base style draws first and the edge is painted over it, so the base style's own
        // frame stays underneath.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        switch (element) {
        case PE_IndicatorCheckBox:
        case PE_FrameLineEdit:
            drawEdge(option->rect, option->palette, painter, false);
            break;
        case PE_IndicatorRadioButton:
            drawEdge(option->rect, option->palette, painter, true);
            break;
        case PE_PanelLineEdit:
            // The panel of a spin box's or a combo box's editor is drawn by its frame.
            if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option); frame && frame->lineWidth > 0)
                drawEdge(option->rect, option->palette, painter, false);
            break;
        default:
            break;
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        // Combo and spin boxes get the edge only when their frame is among the parts being drawn,
        // so a frameless one stays without.
        if ((control == CC_ComboBox && option->subControls & SC_ComboBoxFrame) ||
            (control == CC_SpinBox && option->subControls & SC_SpinBoxFrame))
            drawEdge(option->rect, option->palette, painter, false);
    }

    // A dark picture on a dark window (the "Выход" cross on black) is shown on a
    // plate of the text colour's blend.
    void drawItemPixmap(QPainter *painter, const QRect &rect, int alignment, const QPixmap &pixmap) const override
    {
        // The application's palette, not the option's: the test compares against the look's window
        // colour whatever palette the widget carries.
        const QPalette palette = QApplication::palette();
        const QColor window = palette.color(QPalette::Window);
        if (!pixmap.isNull() && Contrast(AverageOf(pixmap), window) < kVisible) {
            // The rectangle the pixmap will occupy, in logical pixels (its size over the device
            // pixel ratio), placed as the base style places it.
            const QRect at = alignedRect(Qt::LeftToRight, Qt::Alignment(alignment),
                                         pixmap.size() / pixmap.devicePixelRatio(), rect);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette.color(QPalette::WindowText));
            // The plate reaches 2 pixels past the picture on each side, with corners of radius 4.
            // It is drawn before the picture, so the picture lies on top.
            painter->drawRoundedRect(QRectF(at).adjusted(-2, -2, 2, 2), 4, 4);
            painter->restore();
        }
        QProxyStyle::drawItemPixmap(painter, rect, alignment, pixmap);
    }

private:
    // Used by both the edge test and the picture test: a ratio below 3 counts as not seen.
    static constexpr double kVisible = 3.0; // the contrast a control's edge needs (WCAG)

    static void drawEdge(const QRect &rect, const QPalette &palette, QPainter *painter, bool round)
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, round);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(EdgeColour(palette));
        // Inset by half a pixel so a one-pixel pen lies on pixel centres inside the rectangle
        // rather than straddling its border.
        const QRectF r = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
        if (round)
            painter->drawEllipse(r);
        else
            painter->drawRect(r);
        painter->restore();
    }

public:
    // The least blend of the text into the window colour that is seen against both
    // the window and the field.
    static QColor EdgeColour(const QPalette &palette)
    {
        // The active colours: a disabled box is greyed in its caption, but it is still seen.
        const QColor window = palette.color(QPalette::Active, QPalette::Window);
        const QColor base = palette.color(QPalette::Active, QPalette::Base);
        const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
        // Tries 40, 50 … 90 percent of the text colour; the first that reaches 3.0 against both
        // window and field wins, and if none does, the text colour itself. In the light scheme
        // (window 0xefefef, white field, black text), 40% gives 0x8f8f8f, about 2.8 against the
        // window, too little. 50% gives 239 * 50 / 100 = 119, that is 0x777777, about 3.9 against
        // the window and 4.5 against white: that is the edge.
        for (int percent = 40; percent < 100; percent += 10) {
            const QColor c = Blend(window, text, percent);
            if (Contrast(c, window) >= kVisible && Contrast(c, base) >= kVisible)
                return c;
        }
        return text;
    }

    static QColor Blend(const QColor &from, const QColor &to, int percent)
    {
        // Per channel, weighted by percent and truncated by integer division; 0 gives `from`, 100
        // gives `to`.
        auto mix = [percent](int a, int b) { return (a * (100 - percent) + b * percent) / 100; };
        return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
    }

    static double Luminance(const QColor &c)
    {
        // Linearises an sRGB channel from 0..255 into 0..1, as WCAG's relative luminance does.
        auto channel = [](double v) {
            v /= 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    }

    static double Contrast(const QColor &a, const QColor &b)
    {
        const double la = Luminance(a), lb = Luminance(b);
        // The lighter over the darker, each plus 0.05, so the order of the two colours does not
        // matter: black on white gives 1.05 / 0.05 = 21, and a colour on itself gives 1.
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    }

    // The mean colour of the opaque pixels.
    static QColor AverageOf(const QPixmap &pixmap)
    {
        // ARGB32, not premultiplied, so qRed, qGreen and qBlue give the real channel values that
        // the alpha then weights.
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        double r = 0, g = 0, b = 0, weight = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb px = image.pixel(x, y);
                // Each pixel counts by its opacity: a fully transparent one adds nothing, a half
                // transparent one half.
                const double a = qAlpha(px) / 255.0;
                r += qRed(px) * a;
                g += qGreen(px) * a;
                b += qBlue(px) * a;
                weight += a;
            }
        // A picture with no opaque pixel at all counts as the window colour.
        if (weight <= 0)
            return QApplication::palette().color(QPalette::Window);
        return QColor(int(r / weight), int(g / weight), int(b / weight));
    }
};

QStyle *VisibleStyle(const QString &name) { return new VisibleEdgesStyle(QStyleFactory::create(name)); }

} // namespace

double ColourContrast(const QColor &a, const QColor &b) { return VisibleEdgesStyle::Contrast(a, b); }

QString LookName(int index)
{
    // Checked before the split, because 26 / 13 = 2 has no entry in kStyles.
    if (index == DefaultLook)
        return QStringLiteral("Стандартный (Fusion)");
    if (index < 0 || index >= LookCount)
        return {};
    // Look 14, for example: style 14 / 13 = 1 (Windows) and scheme 14 % 13 = 1, giving "Тёмный
    // (Windows)".
    const auto style = std::size_t(index) / kSchemes.size();
    const auto scheme = std::size_t(index) % kSchemes.size();
    return QString::fromUtf16(kSchemes[scheme].name) + QStringLiteral(" (") + QString::fromUtf16(kStyles[style]) +
           u')';
}

bool ApplyLook(int index)
{
    const bool known = index >= 0 && index < LookCount;
    // An unknown index still applies a look, the default, but reports false; the default itself
    // reports true.
    if (!known || index == DefaultLook) {
        QApplication::setStyle(VisibleStyle(QStringLiteral("Fusion")));
        // Fusion's own palette, replacing any scheme palette set before.
        QApplication::setPalette(QApplication::style()->standardPalette());
        return known;
    }
    const auto style = std::size_t(index) / kSchemes.size();
    const auto scheme = std::size_t(index) % kSchemes.size();
    QApplication::setStyle(VisibleStyle(QString::fromUtf16(kStyles[style])));
    QApplication::setPalette(PaletteOf(kSchemes[scheme]));
    return true;
}

std::optional<int> AskLook(QWidget *parent, int current)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("SelectSkinDialog1"));
    dialog.setWindowTitle(QStringLiteral("Выбор Скина"));
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("SkinList"));
    for (int i = 0; i < LookCount; ++i)
        list->addItem(QStringLiteral("%1. %2").arg(i).arg(LookName(i)));
    // A current look outside 0..26 starts the list on the default.
    list->setCurrentRow(current >= 0 && current < LookCount ? current : DefaultLook);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A double click or Enter on an item accepts at once, with that item current.
    QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(buttons);
    dialog.resize(320, 480);
    // Cancelled, closed, or with no row current: nothing.
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0)
        return std::nullopt;
    return list->currentRow();
}

} // namespace kv
