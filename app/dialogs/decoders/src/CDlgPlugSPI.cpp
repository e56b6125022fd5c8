/*
 * Builds the SPI decoder's settings dialog over a CPlugSPI held by reference. A local lambda
 * builds the MOSI and MISO boxes alike. In each box an ON/OFF check box enables or disables that
 * line's name, channel and colour through Line::follow. Below them sit the clock and chip-select
 * lists and the framing lists. accept writes the controls back, leaves a line's name, channel and
 * colour untouched while its box is off, and stores "No CS" as csUsed 0 with that entry's row in
 * csChannel.
 */
#include "nx/dialogs/decoders/CDlgPlugSPI.h"

#include "nx/dialogs/ColorButton.h"
#include "nx/dialogs/decoders/DialogParts.h"

#include <array>

#include <nx/language/TranslateDialog.h>
#include <nx/model/Channels.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace nx::dialogs;

// Called once when a box is built and again on every toggle, so a line's fields can be changed
// only while its box is checked.
void CDlgPlugSPI::Line::follow() const
{
    const bool enabled = on->isChecked();
    name->setEnabled(enabled);
    channel->setEnabled(enabled);
    color->setEnabled(enabled);
}

CDlgPlugSPI::CDlgPlugSPI(CPlugSPI& settings, QWidget* parent) : QDialog(parent), s_(settings)
{
    // A freshly constructed CPlugSPI supplies the colours that the buttons' "Default" entries
    // restore.
    const CPlugSPI defaults;
    withId(this, 349);
    setWindowTitle(QStringLiteral("SPI"));
    auto* top = new QVBoxLayout(this);
    // One line's box; `ids` are ON/OFF, the captions of name, signal and
    // colour, then the name field, channel list and colour button.
    auto line = [&](const QString& title, std::array<int, 7> ids, bool on, const std::u16string& name, int channel,
                    std::uint32_t color, std::uint32_t automatic) {
        auto* box = new QGroupBox(title, this);
        auto* form = new QFormLayout(box);
        // The Line is returned by value and also copied into the toggle slot. It holds only
        // pointers, so both copies act on the same widgets.
        Line l;
        l.on = withId(new QCheckBox(QStringLiteral("ON/OFF"), box), ids[0]);
        l.on->setChecked(on);
        l.name = withId(new QLineEdit(QString::fromStdU16String(name), box), ids[4]);
        l.name->setMaxLength(63);
        l.channel = channelList(ids[5], channel, box);
        l.color = withId(new ColorButton(color, automatic, box), ids[6]);
        form->addRow(l.on);
        form->addRow(label(ids[1], "Name", box), l.name);
        form->addRow(label(ids[2], "Signal", box), l.channel);
        form->addRow(label(ids[3], "Data Color", box), l.color);
        top->addWidget(box);
        l.follow();
        connect(l.on, &QCheckBox::toggled, this, [l] { l.follow(); });
        return l;
    };
    // The id order follows the lambda's array: ON/OFF, the three captions, then the name field,
    // channel list and colour button.
    mosi_ = line(QStringLiteral("MOSI"), {1163, 1164, 1166, 1168, 1167, 1165, 1169}, s_.mosiEnabled != 0,
                 s_.mosiName, s_.mosiChannel, s_.mosiColor, defaults.mosiColor);
    miso_ = line(QStringLiteral("MISO"), {1171, 1172, 1174, 1176, 1175, 1173, 1177}, s_.misoEnabled != 0,
                 s_.misoName, s_.misoChannel, s_.misoColor, defaults.misoColor);

    auto* signal = group(1178, "Signal", this);
    auto* setting = group(1192, "Setting", this);
    auto* signalForm = new QFormLayout(signal);
    auto* form = new QFormLayout(setting);
    clock_ = channelList(1180, s_.clockChannel, signal);
    // With a chip select the row of its channel, else the entry at the
    // position held in csChannel ("No CS" is position 32).
    cs_ = channelList(1182, s_.csUsed != 0 ? s_.csChannel : -1, signal, {QStringLiteral("No CS")});
    // Without a chip select, csChannel holds a row position. A value outside the list falls back
    // to row kChannelCount, the "No CS" entry placed after the channels.
    if (s_.csUsed == 0) {
        cs_->setCurrentIndex(s_.csChannel >= 0 && s_.csChannel < cs_->count() ? s_.csChannel : kChannelCount);
    }
    QStringList lengths;
    // The entries run from 4 to 32, so frameLengthIndex is the length minus 4. For example, a
    // length of 8 is index 4.
    for (int n = 4; n <= 32; ++n) lengths << QString::asprintf("%d", n);
    length_ = fixedList(1184, lengths, s_.frameLengthIndex, setting);
    mode_ = fixedList(1186, {"CPOL=0 CPHA=0", "CPOL=0 CPHA=1", "CPOL=1 CPHA=0", "CPOL=1 CPHA=1"}, s_.spiMode,
                      setting);
    // transModeIndex is 0 for LSB and 1 for MSB. spiMode likewise is the row of the CPOL/CPHA pair
    // just above.
    order_ = fixedList(1188, {"LSB", "MSB"}, s_.transModeIndex, setting);
    format_ = fixedList(1190, formatEntries(), s_.dataFormat, setting);
    csLow_ = withId(new QCheckBox(QStringLiteral("Data is avalible when CS is low"), signal), 1191);
    // The box shows the opposite of the stored flag: it is checked when csActiveHigh is 0, and
    // accept inverts it back.
    csLow_->setChecked(s_.csActiveHigh == 0);
    signalForm->addRow(label(1179, "Clock Signal", signal), clock_);
    signalForm->addRow(label(1181, "CS Signal", signal), cs_);
    signalForm->addRow(csLow_);
    form->addRow(label(1183, "Frame Length", setting), length_);
    form->addRow(label(1185, "SPI Mode", setting), mode_);
    form->addRow(label(1187, "Trans Mode", setting), order_);
    form->addRow(label(1189, "Data Format", setting), format_);
    auto* lower = new QHBoxLayout;
    lower->addWidget(signal);
    lower->addWidget(setting);
    top->addLayout(lower);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    withId(buttons->button(QDialogButtonBox::Ok), 1)->setText(QStringLiteral("OK"));
    withId(buttons->button(QDialogButtonBox::Cancel), 2)->setText(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgPlugSPI::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgPlugSPI::reject);
    top->addWidget(buttons);
    nx::language::TranslateDialog(*this);
}

void CDlgPlugSPI::accept()
{
    s_.mosiEnabled = mosi_.on->isChecked() ? 1 : 0;
    s_.misoEnabled = miso_.on->isChecked() ? 1 : 0;
    // An unchecked line keeps its stored name, channel and colour, so turning it on later brings
    // them back.
    if (s_.mosiEnabled != 0) {
        s_.mosiName = mosi_.name->text().toStdU16String();
        s_.mosiChannel = static_cast<std::int16_t>(channelOfList(mosi_.channel));
        s_.mosiColor = mosi_.color->color();
    }
    if (s_.misoEnabled != 0) {
        s_.misoName = miso_.name->text().toStdU16String();
        s_.misoChannel = static_cast<std::int16_t>(channelOfList(miso_.channel));
        s_.misoColor = miso_.color->color();
    }
    s_.clockChannel = static_cast<std::int16_t>(channelOfList(clock_));
    const int csRow = cs_->currentIndex();
    // Rows past 31 are the entries after the 32 channels, here only "No CS". Its row, for example
    // 32, is stored as csChannel with csUsed 0, matching how the constructor restores it.
    if (csRow > 31) {
        s_.csUsed = 0;
        s_.csChannel = static_cast<std::int16_t>(csRow);
    } else {
        s_.csUsed = 1;
        s_.csChannel = static_cast<std::int16_t>(channelOfList(cs_));
    }
    // Framing choices are stored as row indexes in the list orders set up in the constructor.
    s_.frameLengthIndex = static_cast<std::uint16_t>(length_->currentIndex());
    s_.spiMode = static_cast<std::uint16_t>(mode_->currentIndex());
    s_.transModeIndex = static_cast<std::uint16_t>(order_->currentIndex());
    s_.dataFormat = format_->currentIndex();
    s_.csActiveHigh = csLow_->isChecked() ? 0 : 1;
    QDialog::accept();
}
