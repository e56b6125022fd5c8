/*
 * Builds the modal editor for the UART decoder, working on a CPlugUART that the caller owns and
 * changing it only when OK is pressed. The constructor copies each stored field into a widget. Two
 * bus boxes (RXD and TXD) come from one lambda, followed by a form of fixed lists, three colour
 * buttons and a Reverse box, and each control is tagged with a numeric id before the language pass
 * runs. A default-constructed CPlugUART supplies the colours that each colour button's Default
 * entry restores. accept writes the widgets back, but a bus that is switched off keeps its stored
 * name, channel and colour.
 */
#include "nx/dialogs/decoders/CDlgPlugUART.h"

#include "nx/dialogs/ColorButton.h"
#include "nx/dialogs/decoders/DialogParts.h"

#include <array>

#include <nx/language/TranslateDialog.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace nx::dialogs;

void CDlgPlugUART::Bus::follow() const
{
    // Greys out the name, channel and colour of a bus while its ON/OFF box is unchecked, so the
    // controls match what accept will store. It runs once after the bus is built and again on
    // every toggle.
    const bool enabled = on->isChecked();
    name->setEnabled(enabled);
    channel->setEnabled(enabled);
    color->setEnabled(enabled);
}

CDlgPlugUART::CDlgPlugUART(CPlugUART& settings, QWidget* parent) : QDialog(parent), s_(settings)
{
    // Only its colours are read, as the "automatic" value of each ColorButton, so Default returns
    // a button to the built-in colour rather than to the stored one.
    const CPlugUART defaults;
    withId(this, 347);
    setWindowTitle(QStringLiteral("UART"));
    auto* top = new QVBoxLayout(this);
    // One bus box; `ids` are the box, ON/OFF, the captions of name, signal
    // and colour, then the name field, channel list and colour button.
    auto bus = [&](const char* title, std::array<int, 8> ids, bool on, const std::u16string& name, int channel,
                   std::uint32_t color, std::uint32_t automatic) {
        auto* box = group(ids[0], title, this);
        auto* form = new QFormLayout(box);
        Bus b;
        b.on = withId(new QCheckBox(QStringLiteral("ON/OFF"), box), ids[1]);
        b.on->setChecked(on);
        b.name = withId(new QLineEdit(QString::fromStdU16String(name), box), ids[5]);
        b.name->setMaxLength(63);
        b.channel = channelList(ids[6], channel, box);
        b.color = withId(new ColorButton(color, automatic, box), ids[7]);
        form->addRow(b.on);
        form->addRow(label(ids[2], "Name", box), b.name);
        form->addRow(label(ids[3], "Signal", box), b.channel);
        form->addRow(label(ids[4], "Data Color", box), b.color);
        top->addWidget(box);
        b.follow();
        // The lambda captures the Bus by value, which copies the widget pointers and keeps them
        // valid after bus returns. The widgets themselves are children of the dialog.
        connect(b.on, &QCheckBox::toggled, this, [b] { b.follow(); });
        return b;
    };
    // Each id array follows the order in the lambda's comment: box, ON/OFF, the three captions,
    // then name field, channel list and colour button.
    rx_ = bus("RXD Bus", {1202, 1201, 1198, 1199, 1200, 1195, 1196, 1197}, s_.rxEnabled != 0, s_.rxName,
              s_.rxChannel, s_.rxColor, defaults.rxColor);
    tx_ = bus("TXD Bus", {1194, 1193, 1135, 1136, 1137, 1140, 1139, 1138}, s_.txEnabled != 0, s_.txName,
              s_.txChannel, s_.txColor, defaults.txColor);

    auto* setting = group(1152, "Setting", this);
    auto* colors = group(1157, "Color", this);
    auto* form = new QFormLayout(setting);
    auto* colorForm = new QFormLayout(colors);
    // baudIndex is a position in this list, not a rate, so index 5 selects "9600". A stored index
    // out of range leaves the first entry selected.
    baud_ = fixedList(1147, {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"},
                      s_.baudIndex, setting);
    QStringList lengths;
    // Lengths 5 to 16 give twelve entries, so dataLengthIndex 0 means 5 bits and 3 means 8 bits.
    for (int n = 5; n <= 16; ++n) lengths << QString::number(n);
    length_ = fixedList(1148, lengths, s_.dataLengthIndex, setting);
    parity_ = fixedList(1149, {"None", "Odd", "Even", "Mark", "Space"}, s_.parityIndex, setting);
    mode_ = fixedList(1150, {"LSB", "MSB"}, s_.transModeIndex, setting);
    stop_ = fixedList(1151, {"1", "2"}, s_.stopIndex, setting);
    format_ = fixedList(1153, formatEntries(), s_.dataFormat, setting);
    start_ = withId(new ColorButton(s_.startColor, defaults.startColor, colors), 1158);
    parityColor_ = withId(new ColorButton(s_.parityColor, defaults.parityColor, colors), 1159);
    stopColor_ = withId(new ColorButton(s_.stopColor, defaults.stopColor, colors), 1160);
    reverse_ = withId(new QCheckBox(QStringLiteral("Reverse"), this), 1161);
    reverse_->setChecked(s_.reverse != 0);
    form->addRow(label(1141, "Baud Rate", setting), baud_);
    form->addRow(label(1142, "Data Length", setting), length_);
    form->addRow(label(1143, "Parity Mode", setting), parity_);
    form->addRow(label(1144, "Trans Mode", setting), mode_);
    form->addRow(label(1145, "Stop", setting), stop_);
    form->addRow(label(1146, "Data Format", setting), format_);
    colorForm->addRow(label(1154, "Start", colors), start_);
    colorForm->addRow(label(1155, "Parity", colors), parityColor_);
    colorForm->addRow(label(1156, "Stop", colors), stopColor_);
    auto* lower = new QHBoxLayout;
    lower->addWidget(setting);
    lower->addWidget(colors);
    top->addLayout(lower);
    top->addWidget(reverse_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    withId(buttons->button(QDialogButtonBox::Ok), 1)->setText(QStringLiteral("OK"));
    withId(buttons->button(QDialogButtonBox::Cancel), 2)->setText(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgPlugUART::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgPlugUART::reject);
    top->addWidget(buttons);
    // Runs last, once every control and its id exist, so the captions of the language in use
    // replace the English texts set above.
    nx::language::TranslateDialog(*this);
}

void CDlgPlugUART::accept()
{
    // The enabled flags are written first because they decide which bus fields are copied back. A
    // disabled bus keeps its earlier values, and re-enabling it later shows them again.
    s_.rxEnabled = rx_.on->isChecked() ? 1 : 0;
    s_.txEnabled = tx_.on->isChecked() ? 1 : 0;
    if (s_.rxEnabled != 0) {
        s_.rxName = rx_.name->text().toStdU16String();
        // channelOfList turns the list row back into a channel number, because the list is ordered
        // by row and not by channel.
        s_.rxChannel = static_cast<std::int16_t>(channelOfList(rx_.channel));
        s_.rxColor = rx_.color->color();
    }
    if (s_.txEnabled != 0) {
        s_.txName = tx_.name->text().toStdU16String();
        s_.txChannel = static_cast<std::int16_t>(channelOfList(tx_.channel));
        s_.txColor = tx_.color->color();
    }
    // The lists store positions, not values, so these indexes must stay in step with the entry
    // lists built in the constructor.
    s_.baudIndex = static_cast<std::uint16_t>(baud_->currentIndex());
    s_.dataLengthIndex = static_cast<std::uint16_t>(length_->currentIndex());
    s_.parityIndex = static_cast<std::uint16_t>(parity_->currentIndex());
    s_.transModeIndex = static_cast<std::uint16_t>(mode_->currentIndex());
    s_.stopIndex = static_cast<std::uint16_t>(stop_->currentIndex());
    s_.dataFormat = format_->currentIndex();
    s_.startColor = start_->color();
    s_.parityColor = parityColor_->color();
    s_.stopColor = stopColor_->color();
    s_.reverse = reverse_->isChecked() ? 1 : 0;
    QDialog::accept();
}
