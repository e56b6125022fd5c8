/*
 * Applies one of the six looks to the whole application. Each look sets the Fusion style and then
 * a palette: one built by tinted from window, base and highlight colours, darkPalette, or the
 * style's standard palette for the default and any unmatched id. tinted also derives the disabled
 * colours by blending, so greyed items stay readable but clearly distinct.
 */
#include "app_look.h"

#include "command_ids.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace nx::shell {

namespace {

// A colour `share` of the way from `from` to `to`.
QColor blend(QColor from, QColor to, double share)
{
    // Each channel is interpolated linearly and rounded. For example, blending 0 toward 200 with
    // share 0.55 gives 0 + 200 × 0.55 + 0.5 = 110.5, which truncates to 110.
    auto mix = [share](int a, int b) { return static_cast<int>(a + (b - a) * share + 0.5); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

QPalette tinted(QColor window, QColor base, QColor highlight, QColor text = Qt::black)
{
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::Base, base);
    // AlternateBase is derived from the window colour, not from base.
    p.setColor(QPalette::AlternateBase, window.lighter(105));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    // Greyed items: text faded most of the way into its background, so a
    // disabled menu item or button never reads as one that works.
    const QColor faded = blend(text, window, 0.55);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        p.setColor(QPalette::Disabled, role, faded);
    p.setColor(QPalette::Disabled, QPalette::Light, window.lighter(115));
    p.setColor(QPalette::Disabled, QPalette::Highlight, blend(highlight, window, 0.5));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, window);
    return p;
}

QPalette darkPalette()
{
    QPalette p = tinted(QColor(45, 45, 48), QColor(30, 30, 30), QColor(0, 122, 204), QColor(220, 220, 220));
    // Overrides the lighter disabled Light that tinted sets, keeping it at the window colour in
    // the dark look.
    p.setColor(QPalette::Disabled, QPalette::Light, QColor(45, 45, 48));
    p.setColor(QPalette::Link, QColor(86, 156, 214));
    return p;
}

} // namespace

bool isLookId(int id)
{
    using namespace nx::cmd;
    return id == LookDefault || id == LookSky || id == LookBlue || id == LookAqua || id == LookBlack ||
           id == LookSilver;
}

void applyLook(QApplication& app, int id)
{
    using namespace nx::cmd;
    // If Fusion cannot be created, the current style stays and only the palette changes.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);
    switch (id) {
    case LookSky:
        app.setPalette(tinted(QColor(228, 238, 250), Qt::white, QColor(51, 153, 255)));
        break;
    case LookBlue:
        app.setPalette(tinted(QColor(206, 221, 240), Qt::white, QColor(30, 80, 160)));
        break;
    case LookAqua:
        app.setPalette(tinted(QColor(214, 240, 238), Qt::white, QColor(0, 140, 140)));
        break;
    case LookBlack:
        app.setPalette(darkPalette());
        break;
    case LookSilver:
        app.setPalette(tinted(QColor(222, 224, 228), QColor(248, 248, 250), QColor(110, 120, 135)));
        break;
    // The default look and any id not matched above fall back to the style's own palette.
    default:
        app.setPalette(app.style()->standardPalette());
        break;
    }
}

} // namespace nx::shell
