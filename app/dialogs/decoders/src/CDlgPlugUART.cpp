#include "nx/dialogs/decoders/CDlgPlugUART.h"

#include "nx/dialogs/ColorButton.h"
#include "nx/dialogs/decoders/DialogParts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace nx::dialogs;

void CDlgPlugUART::Bus::follow() const
{
    const bool enabled = on->isChecked();
    name->setEnabled(enabled);
    channel->setEnabled(enabled);
    color->setEnabled(enabled);
}

CDlgPlugUART::CDlgPlugUART(CPlugUART& settings, QWidget* parent) : QDialog(parent), s_(settings)
{
    const CPlugUART defaults;
    setWindowTitle(QStringLiteral("UART"));
    auto* top = new QVBoxLayout(this);
    auto bus = [&](const QString& title, int onId, int nameId, int channelId, int colorId, bool on,
                   const std::u16string& name, int channel, std::uint32_t color, std::uint32_t automatic) {
        auto* box = new QGroupBox(title, this);
        auto* form = new QFormLayout(box);
        Bus b;
        b.on = withId(new QCheckBox(QStringLiteral("ON/OFF"), box), onId);
        b.on->setChecked(on);
        b.name = withId(new QLineEdit(QString::fromStdU16String(name), box), nameId);
        b.name->setMaxLength(63);
        b.channel = channelList(channelId, channel, box);
        b.color = withId(new ColorButton(color, automatic, box), colorId);
        form->addRow(b.on);
        form->addRow(QStringLiteral("Name"), b.name);
        form->addRow(QStringLiteral("Signal"), b.channel);
        form->addRow(QStringLiteral("Data Color"), b.color);
        top->addWidget(box);
        b.follow();
        connect(b.on, &QCheckBox::toggled, this, [b] { b.follow(); });
        return b;
    };
    rx_ = bus(QStringLiteral("RXD Bus"), 1201, 1195, 1196, 1197, s_.rxEnabled != 0, s_.rxName, s_.rxChannel,
              s_.rxColor, defaults.rxColor);
    tx_ = bus(QStringLiteral("TXD Bus"), 1193, 1140, 1139, 1138, s_.txEnabled != 0, s_.txName, s_.txChannel,
              s_.txColor, defaults.txColor);

    auto* form = new QFormLayout;
    baud_ = fixedList(1147, {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"},
                      s_.baudIndex, this);
    QStringList lengths;
    for (int n = 5; n <= 16; ++n) lengths << QString::number(n);
    length_ = fixedList(1148, lengths, s_.dataLengthIndex, this);
    parity_ = fixedList(1149, {"None", "Odd", "Even", "Mark", "Space"}, s_.parityIndex, this);
    mode_ = fixedList(1150, {"LSB", "MSB"}, s_.transModeIndex, this);
    stop_ = fixedList(1151, {"1", "2"}, s_.stopIndex, this);
    format_ = fixedList(1153, formatEntries(), s_.dataFormat, this);
    start_ = withId(new ColorButton(s_.startColor, defaults.startColor, this), 1158);
    parityColor_ = withId(new ColorButton(s_.parityColor, defaults.parityColor, this), 1159);
    stopColor_ = withId(new ColorButton(s_.stopColor, defaults.stopColor, this), 1160);
    reverse_ = withId(new QCheckBox(QStringLiteral("Reverse"), this), 1161);
    reverse_->setChecked(s_.reverse != 0);
    form->addRow(QStringLiteral("Baud Rate"), baud_);
    form->addRow(QStringLiteral("Data Length"), length_);
    form->addRow(QStringLiteral("Parity Mode"), parity_);
    form->addRow(QStringLiteral("Trans Mode"), mode_);
    form->addRow(QStringLiteral("Stop"), stop_);
    form->addRow(QStringLiteral("Data Format"), format_);
    form->addRow(QStringLiteral("Start"), start_);
    form->addRow(QStringLiteral("Parity"), parityColor_);
    form->addRow(QStringLiteral("Stop"), stopColor_);
    form->addRow(reverse_);
    top->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    withId(buttons->button(QDialogButtonBox::Ok), 1)->setText(QStringLiteral("OK"));
    withId(buttons->button(QDialogButtonBox::Cancel), 2)->setText(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgPlugUART::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgPlugUART::reject);
    top->addWidget(buttons);
}

void CDlgPlugUART::accept()
{
    s_.rxEnabled = rx_.on->isChecked() ? 1 : 0;
    s_.txEnabled = tx_.on->isChecked() ? 1 : 0;
    if (s_.rxEnabled != 0) {
        s_.rxName = rx_.name->text().toStdU16String();
        s_.rxChannel = static_cast<std::int16_t>(channelOfList(rx_.channel));
        s_.rxColor = rx_.color->color();
    }
    if (s_.txEnabled != 0) {
        s_.txName = tx_.name->text().toStdU16String();
        s_.txChannel = static_cast<std::int16_t>(channelOfList(tx_.channel));
        s_.txColor = tx_.color->color();
    }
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
