#pragma once
// What the menus call: the plug-in manager, and one decoder's settings
// dialog followed by switching it (the view's "Bus Plug-in" entries "I2C",
// "UART", "SPI": on OK, I2C is switched on; UART and SPI on when one of
// their lines is on, otherwise off).
#include <nx/decoders/SwitchDecoder.h>

class CNXDoc;
class QWidget;

namespace nx::dialogs {

// Modal; true when OK was pressed.
bool runPlugInManager(QWidget* parent, CNXDoc& doc, const nx::decoders::SwitchHooks& hooks);
bool runDecoderDialog(QWidget* parent, CNXDoc& doc, nx::decoders::DecoderKind kind,
                      const nx::decoders::SwitchHooks& hooks);

} // namespace nx::dialogs
