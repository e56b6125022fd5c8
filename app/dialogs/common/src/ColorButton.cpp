/*
 * Implements a tool button whose icon is a colour swatch and whose menu offers the automatic
 * colour or a colour dialog; both routes end in setColor, the only place color_ changes after
 * construction and the only emitter of colorChanged. Colours are held as 0x00BBGGRR with the top
 * byte cleared, and toQColor and fromQColor convert at the Qt boundary. The icon is rebuilt
 * whenever the colour or the enabled state changes.
 */
#include "nx/dialogs/ColorButton.h"

#include <QColorDialog>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace nx::dialogs {

QColor toQColor(std::uint32_t bgr)
{
    // Example: 0x00123456 gives red 0x56, green 0x34, blue 0x12.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

std::uint32_t fromQColor(const QColor& c)
{
    // Alpha is dropped, so the top byte is always 0.
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

namespace {

QIcon swatch(std::uint32_t bgr)
{
    QPixmap p(40, 14);
    p.fill(toQColor(bgr));
    QPainter painter(&p);
    painter.setPen(Qt::black);
    // A 1-pixel black border on the pixmap's outer pixels.
    painter.drawRect(0, 0, p.width() - 1, p.height() - 1);
    return QIcon(p);
}

} // namespace

ColorButton::ColorButton(std::uint32_t automatic, QWidget* parent) : ColorButton(automatic, automatic, parent) {}

ColorButton::ColorButton(std::uint32_t color, std::uint32_t automatic, QWidget* parent)
    : QToolButton(parent), automatic_(automatic), color_(color & 0x00FFFFFFu)
{
    // Any click opens the menu; the button has no action of its own.
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(40, 14));
    auto* menu = new QMenu(this);
    // The Default item shows a swatch of the automatic colour.
    default_ = menu->addAction(swatch(automatic), QStringLiteral("Default"));
    other_ = menu->addAction(QStringLiteral("Other"));
    setMenu(menu);
    connect(default_, &QAction::triggered, this, [this] { setColor(automatic_); });
    connect(other_, &QAction::triggered, this, &ColorButton::chooseOther);
    // Builds the first icon without emitting colorChanged.
    refresh();
}

std::uint32_t ColorButton::shownColor() const
{
    constexpr std::uint32_t kButtonFace = 0x00F0F0F0;
    // While disabled the swatch shows button-face grey; color_ itself is kept.
    return isEnabled() ? color_ : kButtonFace;
}

void ColorButton::changeEvent(QEvent* event)
{
    QToolButton::changeEvent(event);
    // Enabling or disabling switches the swatch between color_ and button face.
    if (event->type() == QEvent::EnabledChange)
        refresh();
}

void ColorButton::refresh() { setIcon(swatch(shownColor())); }

void ColorButton::setColor(std::uint32_t color)
{
    color &= 0x00FFFFFFu;
    // Same colour: no repaint and no signal, so choosing Default while already automatic emits
    // nothing.
    if (color == color_)
        return;
    color_ = color;
    refresh();
    emit colorChanged(color_);
}

void ColorButton::chooseOther()
{
    const QColor chosen = QColorDialog::getColor(toQColor(color_), this);
    // A cancelled dialog returns an invalid colour, leaving the button unchanged.
    if (chosen.isValid())
        setColor(fromQColor(chosen));
}

} // namespace nx::dialogs
