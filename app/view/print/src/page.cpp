/*
 * Lays out the printed page and draws it. printTarget insets the printable area, scaledDestination
 * fits the client's aspect ratio to the target's width, and composePage paints everything in
 * client coordinates. The composition goes either into a raster image, which the image printPage
 * scales into the destination, or straight onto the page painter through a translate and scale.
 * Either way the same drawing code produces the content.
 */
#include "nx/print/page.h"

#include <QImage>
#include <QPainter>

namespace nx::print {

nx::Rect printTarget(const nx::Rect& page)
{
    // For example, a printable area of {0,0,1000,800} gives {35,50,950,750}.
    return {page.left + 35, page.top + 50, page.right - 50, page.bottom - 50};
}

nx::Rect scaledDestination(const nx::Rect& target, int clientWidth, int clientHeight)
{
    // An empty client yields a zero-size rectangle at the target's top left, which the vector
    // printPage skips through isEmpty.
    if (clientWidth <= 0 || clientHeight <= 0)
        return {target.left, target.top, target.left, target.top};
    // For example, a client of 800×600 and a target 900 wide give a height of 600/800*900 = 675.
    const long long height = static_cast<long long>(
        static_cast<double>(clientHeight) / clientWidth * target.width());
    return {target.left, target.top, target.right, target.top + static_cast<int>(height)};
}

void composePage(nx::Surface& s, const nx::Rect& c, const PageContent& content)
{
    s.fillRect(c, nx::rgb(255, 255, 255));

    // Saving and restoring the state keeps the caption's font, colour and background mode from
    // reaching the names and frame callbacks.
    s.saveState();
    s.selectFont({QStringLiteral("Arial"), 15, 700, true});
    s.setTextColor(nx::rgb(0, 0, 0));
    s.setBkMode(nx::BkMode::Transparent);
    s.drawText(QStringLiteral("Velmora7316L"), {c.left, c.top, c.left + 100, c.top + 37},
               nx::text::Center | nx::text::VCenter | nx::text::SingleLine);
    const QDate d = content.date;
    const QString date = QString::asprintf("%d-%02d-%02d  ", d.year(), d.month(), d.day());
    s.drawText(date, {c.left, c.bottom - 15, c.right - 2, c.bottom},
               nx::text::Right | nx::text::VCenter | nx::text::SingleLine);
    s.restoreState();

    // The name column is 100 wide and runs from below the 37-high caption box to just above the
    // 20-high date strip; the frame takes the rest of that height.
    const nx::Rect names{c.left, c.top + 39, c.left + 100, c.bottom - 20};
    s.fillRect(names, nx::sys::btnFace);
    // Either callback may be empty; its area then keeps only its background fill.
    if (content.names)
        content.names(s, names);
    if (content.frame)
        content.frame(s, {c.left + 100, c.top, c.right, c.bottom - 20});
}

QImage composePageImage(int width, int height, const PageContent& content)
{
    if (width <= 0 || height <= 0)
        return {};
    // RGB32 has no alpha, which is fine because composePage paints the whole client white first.
    QImage image(width, height, QImage::Format_RGB32);
    {
        nx::Surface s(image);
        composePage(s, {0, 0, width, height}, content);
    }
    return image;
}

void printPage(QPainter& painter, const nx::Rect& page, int width, int height, const PageContent& content)
{
    if (width <= 0 || height <= 0)
        return;
    const nx::Rect to = scaledDestination(printTarget(page), width, height);
    if (to.isEmpty())
        return;
    painter.save();
    // Clipping keeps the drawing inside the destination. The translate and scale map client
    // coordinates onto it, so a client 800 wide drawn into 900 is scaled by 1.125.
    painter.setClipRect(QRect(to.left, to.top, to.width(), to.height()), Qt::IntersectClip);
    painter.translate(to.left, to.top);
    painter.scale(static_cast<double>(to.width()) / width, static_cast<double>(to.height()) / height);
    {
        nx::Surface s(painter);
        composePage(s, {0, 0, width, height}, content);
    }
    painter.restore();
}

void printPage(QPainter& painter, const nx::Rect& page, const QImage& composed)
{
    // A null image prints nothing.
    if (composed.isNull())
        return;
    const nx::Rect to = scaledDestination(printTarget(page), composed.width(), composed.height());
    painter.drawImage(QRect(to.left, to.top, to.width(), to.height()), composed);
}

} // namespace nx::print
