/*
 * Builds the I2C decoder's settings dialog over a CPlugIIC held by reference. The constructor
 * fills each control from the stored values. accept copies every control back into that same
 * object before closing, so the caller sees changes only after OK, and Cancel leaves it untouched.
 * Each control is named by a numeric id so that TranslateDialog can replace the English captions
 * once the dialog is built.
 */
#include "nx/dialogs/decoders/CDlgPlugIIC.h"

#include "nx/dialogs/ColorButton.h"
#include "nx/dialogs/decoders/DialogParts.h"

#include <nx/language/TranslateDialog.h>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

using namespace nx::dialogs;

CDlgPlugIIC::CDlgPlugIIC(CPlugIIC& settings, QWidget* parent) : QDialog(parent), s_(settings)
{
    // A freshly constructed CPlugIIC supplies the colour that each button's "Default" entry
    // restores, whatever colour is stored now.
    const CPlugIIC defaults;
    withId(this, 339);
    setWindowTitle(QStringLiteral("IIC"));
    auto* form = new QFormLayout(this);
    name_ = withId(new QLineEdit(QString::fromStdU16String(s_.name), this), 1208);
    // The name is limited to 63 characters while typing, so accept never stores a longer one.
    name_->setMaxLength(63);
    scl_ = channelList(1206, s_.sclChannel, this);
    sda_ = channelList(1121, s_.sdaChannel, this);
    format_ = fixedList(1125, formatEntries(), s_.dataFormat, this);
    form->addRow(label(1209, "Name", this), name_);
    form->addRow(QStringLiteral("SCL"), scl_);
    form->addRow(QStringLiteral("SDA"), sda_);
    form->addRow(label(1124, "Data Format", this), format_);

    // The colours in their own box.
    auto* colors = group(1126, "Color", this);
    auto* colorForm = new QFormLayout(colors);
    data_ = withId(new ColorButton(s_.dataColor, defaults.dataColor, colors), 1204);
    start_ = withId(new ColorButton(s_.startColor, defaults.startColor, colors), 1128);
    stop_ = withId(new ColorButton(s_.stopColor, defaults.stopColor, colors), 1130);
    ack_ = withId(new ColorButton(s_.ackColor, defaults.ackColor, colors), 1132);
    rw_ = withId(new ColorButton(s_.rwColor, defaults.rwColor, colors), 1134);
    colorForm->addRow(label(1205, "Data", colors), data_);
    colorForm->addRow(label(1127, "Start", colors), start_);
    colorForm->addRow(label(1129, "Stop", colors), stop_);
    colorForm->addRow(QStringLiteral("ACK"), ack_);
    colorForm->addRow(QStringLiteral("R / W"), rw_);
    form->addRow(colors);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    withId(buttons->button(QDialogButtonBox::Ok), 1)->setText(QStringLiteral("OK"));
    withId(buttons->button(QDialogButtonBox::Cancel), 2)->setText(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgPlugIIC::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgPlugIIC::reject);
    form->addRow(buttons);
    // Translation runs last so that every control it looks up by its id already exists.
    nx::language::TranslateDialog(*this);
}

void CDlgPlugIIC::accept()
{
    s_.name = name_->text().toStdU16String();
    // channelOfList turns the selected row back into a channel number, so the stored value does
    // not depend on the list's A0 ... B15 row order.
    s_.sclChannel = channelOfList(scl_);
    s_.sdaChannel = channelOfList(sda_);
    // The format is stored as its row in formatEntries order: 0 ASCII, 1 Decimal, 2 Hex.
    s_.dataFormat = format_->currentIndex();
    s_.dataColor = data_->color();
    s_.startColor = start_->color();
    s_.stopColor = stop_->color();
    s_.ackColor = ack_->color();
    s_.rwColor = rw_->color();
    QDialog::accept();
}
