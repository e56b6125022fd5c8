#include "nx/dialogs/decoders/CDlgPlugIIC.h"

#include "nx/dialogs/ColorButton.h"
#include "nx/dialogs/decoders/DialogParts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

using namespace nx::dialogs;

CDlgPlugIIC::CDlgPlugIIC(CPlugIIC& settings, QWidget* parent) : QDialog(parent), s_(settings)
{
    const CPlugIIC defaults;
    setWindowTitle(QStringLiteral("IIC"));
    auto* form = new QFormLayout(this);
    name_ = withId(new QLineEdit(QString::fromStdU16String(s_.name), this), 1208);
    name_->setMaxLength(63);
    scl_ = channelList(1206, s_.sclChannel, this);
    sda_ = channelList(1121, s_.sdaChannel, this);
    format_ = fixedList(1125, formatEntries(), s_.dataFormat, this);
    data_ = withId(new ColorButton(s_.dataColor, defaults.dataColor, this), 1204);
    start_ = withId(new ColorButton(s_.startColor, defaults.startColor, this), 1128);
    stop_ = withId(new ColorButton(s_.stopColor, defaults.stopColor, this), 1130);
    ack_ = withId(new ColorButton(s_.ackColor, defaults.ackColor, this), 1132);
    rw_ = withId(new ColorButton(s_.rwColor, defaults.rwColor, this), 1134);
    form->addRow(QStringLiteral("Name"), name_);
    form->addRow(QStringLiteral("SCL"), scl_);
    form->addRow(QStringLiteral("SDA"), sda_);
    form->addRow(QStringLiteral("Data Format"), format_);
    form->addRow(QStringLiteral("Data"), data_);
    form->addRow(QStringLiteral("Start"), start_);
    form->addRow(QStringLiteral("Stop"), stop_);
    form->addRow(QStringLiteral("ACK"), ack_);
    form->addRow(QStringLiteral("R / W"), rw_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    withId(buttons->button(QDialogButtonBox::Ok), 1)->setText(QStringLiteral("OK"));
    withId(buttons->button(QDialogButtonBox::Cancel), 2)->setText(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgPlugIIC::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgPlugIIC::reject);
    form->addRow(buttons);
}

void CDlgPlugIIC::accept()
{
    s_.name = name_->text().toStdU16String();
    s_.sclChannel = channelOfList(scl_);
    s_.sdaChannel = channelOfList(sda_);
    s_.dataFormat = format_->currentIndex();
    s_.dataColor = data_->color();
    s_.startColor = start_->color();
    s_.stopColor = stop_->color();
    s_.ackColor = ack_->color();
    s_.rwColor = rw_->color();
    QDialog::accept();
}
