/*
 * A tool button that shows a colour swatch and opens a menu with two entries. Default restores the
 * automatic colour given at construction, and Other opens the system colour dialog. Colours are
 * packed into a uint32 with red in the low byte, green next and blue above. While the button is
 * disabled the swatch shows a fixed grey face, and it is repainted whenever the enabled state
 * changes.
 */
#include "nx/dialogs/decoders/ColorButton.h"

#include <QColorDialog>
#include <QEvent>
#include <QMenu>
#include <QPixmap>

namespace nx::dialogs {

namespace {

// Red comes from bits 0–7, green from 8–15 and blue from 16–23, so 0x0000FF00 gives pure green.
QColor qcolor(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
constexpr std::uint32_t kButtonFace = 0x00F0F0F0;

} // namespace

ColorButton::ColorButton(std::uint32_t color, std::uint32_t automatic, QWidget* parent)
    : QToolButton(parent), color_(color), automatic_(automatic)
{
    setPopupMode(QToolButton::InstantPopup);
    setMinimumWidth(60);
    auto* menu = new QMenu(this);
    default_ = menu->addAction(tr("Default"));
    other_ = menu->addAction(tr("Other"));
    setMenu(menu);
    connect(default_, &QAction::triggered, this, [this] { setColor(automatic_); });
    connect(other_, &QAction::triggered, this, &ColorButton::chooseOther);
    refresh();
}

void ColorButton::setColor(std::uint32_t color)
{
    // Masking drops the top byte, so only the 24 colour bits are stored and returned by color().
    color_ = color & 0x00FFFFFFu;
    refresh();
}

std::uint32_t ColorButton::shownColor() const
{
    // Only the painting changes; color_ is kept, so re-enabling shows the real colour again.
    return isEnabled() ? color_ : kButtonFace;
}

void ColorButton::changeEvent(QEvent* event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        refresh();
    }
}

void ColorButton::refresh()
{
    QPixmap swatch(40, 12);
    swatch.fill(qcolor(shownColor()));
    setIcon(QIcon(swatch));
    setIconSize(swatch.size());
}

void ColorButton::chooseOther()
{
    const QColor chosen = QColorDialog::getColor(qcolor(color_), this);
    // Cancelling the colour dialog returns an invalid colour, which leaves the current one
    // unchanged.
    if (chosen.isValid()) {
        setColor(static_cast<std::uint32_t>(chosen.red()) | (static_cast<std::uint32_t>(chosen.green()) << 8) |
                 (static_cast<std::uint32_t>(chosen.blue()) << 16));
    }
}

} // namespace nx::dialogs
