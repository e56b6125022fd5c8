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

namespace {

const DecoderKind kKinds[] = {DecoderKind::I2c, DecoderKind::Uart, DecoderKind::Spi};

bool isOn(const nx::decoders::DecoderSettings& s, DecoderKind kind)
{
    switch (kind) {
    case DecoderKind::I2c: return s.iic.enabled != 0;
    case DecoderKind::Uart: return s.uart.enabled != 0;
    case DecoderKind::Spi: return s.spi.enabled != 0;
    }
    return false;
}

} // namespace

void CDlgPlugInManager::edit()
{
    // The current row is not enough: the list makes row 0 current, without
    // selecting it, as soon as it takes the focus.
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    const int row = list_->row(selected.front());
    int result = QDialog::Rejected;
    switch (row) {
    case 0: result = CDlgPlugIIC(s_.iic, this).exec(); break;
    case 1: result = CDlgPlugUART(s_.uart, this).exec(); break;
    case 2: result = CDlgPlugSPI(s_.spi, this).exec(); break;
    default: return;
    }
    if (result == QDialog::Accepted) {
        edited_[static_cast<std::size_t>(row)] = true;
    }
}

void CDlgPlugInManager::reject()
{
    // The edited settings stay; a decoder that is on brings its lines in
    // line with them, so that its rows, bands and names agree. Decoders
    // that are off stay off: the marks are not applied.
    for (int i = 0; i < 3; ++i) {
        if (edited_[static_cast<std::size_t>(i)] && isOn(s_, kKinds[i]) && apply_) {
            apply_(kKinds[i], true);
        }
    }
    QDialog::reject();
}

void CDlgPlugInManager::accept()
{
    if (s_.iic.sclChannel < 0 || s_.iic.sdaChannel < 0) {
        list_->item(0)->setCheckState(Qt::Unchecked);
    }
    for (int i = 0; i < 3; ++i) {
        if (apply_) {
            apply_(kKinds[i], list_->item(i)->checkState() == Qt::Checked);
        }
    }
    QDialog::accept();
}
