#include "nx/dialogs/decoders/CDlgPlugInManager.h"

#include "nx/dialogs/decoders/CDlgPlugIIC.h"
#include "nx/dialogs/decoders/CDlgPlugSPI.h"
#include "nx/dialogs/decoders/CDlgPlugUART.h"
#include "nx/dialogs/decoders/DialogParts.h"

#include <nx/language/TranslateDialog.h>

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using nx::decoders::DecoderKind;
using namespace nx::dialogs;

CDlgPlugInManager::CDlgPlugInManager(nx::decoders::DecoderSettings& settings, Apply apply, QWidget* parent)
    : QDialog(parent), s_(settings), apply_(std::move(apply))
{
    withId(this, 340);
    setWindowTitle(QStringLiteral("Plug-in Manager"));
    auto* top = new QVBoxLayout(this);
    list_ = withId(new QListWidget(this), 1203);
    const std::array<std::pair<const char*, bool>, 3> entries = {
        std::pair{"I2C", s_.iic.enabled != 0}, std::pair{"UART", s_.uart.enabled != 0},
        std::pair{"SPI", s_.spi.enabled != 0}};
    for (const auto& [text, on] : entries) {
        auto* item = new QListWidgetItem(QString::fromLatin1(text), list_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    top->addWidget(list_);
    auto* buttons = new QDialogButtonBox(this);
    auto* editButton = withId(buttons->addButton(QStringLiteral("Edit"), QDialogButtonBox::ActionRole), 5);
    withId(buttons->addButton(QDialogButtonBox::Ok), 1)->setText(QStringLiteral("OK"));
    withId(buttons->addButton(QDialogButtonBox::Cancel), 2)->setText(QStringLiteral("Cancel"));
    connect(editButton, &QPushButton::clicked, this, &CDlgPlugInManager::edit);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgPlugInManager::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgPlugInManager::reject);
    top->addWidget(buttons);
    nx::language::TranslateDialog(*this);
}

void CDlgPlugInManager::edit()
{
    switch (list_->currentRow()) {
    case 0: CDlgPlugIIC(s_.iic, this).exec(); break;
    case 1: CDlgPlugUART(s_.uart, this).exec(); break;
    case 2: CDlgPlugSPI(s_.spi, this).exec(); break;
    default: break; // nothing selected
    }
}

void CDlgPlugInManager::accept()
{
    if (s_.iic.sclChannel < 0 || s_.iic.sdaChannel < 0) {
        list_->item(0)->setCheckState(Qt::Unchecked);
    }
    const DecoderKind kinds[] = {DecoderKind::I2c, DecoderKind::Uart, DecoderKind::Spi};
    for (int i = 0; i < 3; ++i) {
        if (apply_) {
            apply_(kinds[i], list_->item(i)->checkState() == Qt::Checked);
        }
    }
    QDialog::accept();
}
