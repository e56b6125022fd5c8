/*
 * Runs the decoder dialogs modally on the document's decoder settings. When a dialog is accepted,
 * the decoder is switched on or off through SwitchDecoder with the caller's hooks.
 */
#include "nx/dialogs/decoders/DecoderDialogs.h"

#include "nx/dialogs/decoders/CDlgPlugIIC.h"
#include "nx/dialogs/decoders/CDlgPlugInManager.h"
#include "nx/dialogs/decoders/CDlgPlugSPI.h"
#include "nx/dialogs/decoders/CDlgPlugUART.h"

#include <nx/acquisition/CNXDoc.h>

namespace nx::dialogs {

using nx::decoders::DecoderKind;

bool runPlugInManager(QWidget* parent, CNXDoc& doc, const nx::decoders::SwitchHooks& hooks)
{
    // The manager gets a callback, so every switch it makes goes through SwitchDecoder on this
    // document with these hooks.
    CDlgPlugInManager dlg(doc.decoderSettings(),
                          [&](DecoderKind kind, bool on) { nx::decoders::SwitchDecoder(doc, kind, on, hooks); },
                          parent);
    return dlg.exec() == QDialog::Accepted;
}

bool runDecoderDialog(QWidget* parent, CNXDoc& doc, DecoderKind kind, const nx::decoders::SwitchHooks& hooks)
{
    auto& s = doc.decoderSettings();
    // Starts as Rejected, so a kind the switch does not list returns false without switching
    // anything.
    int result = QDialog::Rejected;
    switch (kind) {
    case DecoderKind::I2c: result = CDlgPlugIIC(s.iic, parent).exec(); break;
    case DecoderKind::Uart: result = CDlgPlugUART(s.uart, parent).exec(); break;
    case DecoderKind::Spi: result = CDlgPlugSPI(s.spi, parent).exec(); break;
    }
    if (result != QDialog::Accepted) {
        return false;
    }
    // Runs only after OK, with wantsOn read from the settings the dialog just wrote, so the
    // decoder follows the edited enabled state.
    nx::decoders::SwitchDecoder(doc, kind, nx::decoders::wantsOn(s, kind), hooks);
    return true;
}

} // namespace nx::dialogs
