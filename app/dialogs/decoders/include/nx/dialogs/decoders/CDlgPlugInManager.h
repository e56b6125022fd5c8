#pragma once
// "Plug-in Manager": a check list of the three decoders. "Edit" opens the
// selected decoder's settings dialog, and does nothing when no entry is
// selected. OK switches each decoder on or off by its mark, I2C first and
// unmarked when one of its channels is negative. Cancel applies no mark, but
// the settings changed through "Edit" stay: a decoder that is on is switched
// on again with them, so its lines follow.
#include <nx/decoders/DecoderSettings.h>

#include <QDialog>

#include <array>
#include <functional>

class QListWidget;

class CDlgPlugInManager : public QDialog {
    Q_OBJECT
public:
    // `apply` switches one decoder on or off (SwitchDecoder on the document).
    using Apply = std::function<void(nx::decoders::DecoderKind kind, bool on)>;

    CDlgPlugInManager(nx::decoders::DecoderSettings& settings, Apply apply, QWidget* parent = nullptr);
    void accept() override;
    void reject() override;

    QListWidget* list() const { return list_; }

private:
    void edit();

    nx::decoders::DecoderSettings& s_;
    Apply apply_;
    QListWidget* list_;
    std::array<bool, 3> edited_{}; // settings changed through "Edit", by row
};
