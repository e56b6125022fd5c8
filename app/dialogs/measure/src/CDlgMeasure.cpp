/*
 * Implements the Measure dialog. The From and To lists share the given entries, the type list
 * holds four measurement names and the channel list is ordered by row. Values pass through
 * clampMeasureDialog against the entry count both before the lists are set and after OK. The
 * channel list is shown or hidden with the type through measureChannelShown.
 */
#include "nx/dialogs/CDlgMeasure.h"

#include <nx/language/TranslateDialog.h>
#include <nx/measure/MeasureRecord.h>
#include <nx/model/Channels.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace nx::measure;

CDlgMeasure::CDlgMeasure(const MeasureDialogValues& values, const std::vector<std::u16string>& entries,
                         QWidget* parent)
    : QDialog(parent), entries_(static_cast<int>(entries.size())), from_(new QComboBox(this)),
      to_(new QComboBox(this)), type_(new QComboBox(this)), channel_(new QComboBox(this))
{
    setObjectName(QStringLiteral("335"));
    setWindowTitle(QStringLiteral("Measure"));
    from_->setObjectName(QStringLiteral("1114"));
    to_->setObjectName(QStringLiteral("1116"));
    type_->setObjectName(QStringLiteral("1118"));
    channel_->setObjectName(QStringLiteral("1119"));

    for (const std::u16string& e : entries) {
        from_->addItem(QString::fromStdU16String(e));
        to_->addItem(QString::fromStdU16String(e));
    }
    // Type indexes 0–3 are what values.type stores.
    for (int t = 0; t < 4; ++t)
        type_->addItem(QString::fromStdU16String(measureTypeName(t)));
    for (int row = 0; row < kChannelCount; ++row)
        channel_->addItem(QString::fromStdU16String(signalNames[channelOfRow[row]]));

    // Clamped before the lists are set, so the indexes used below are the clamped ones.
    values_ = clampMeasureDialog(values, entries_);
    from_->setCurrentIndex(values_.from);
    to_->setCurrentIndex(values_.to);
    type_->setCurrentIndex(values_.type);
    // The stored channel number is converted to its row in the list.
    channel_->setCurrentIndex(rowOfChannel[values_.channel]);

    auto* form = new QFormLayout;
    auto label = [this](const char* text, const char* id) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(QString::fromLatin1(id));
        return l;
    };
    form->addRow(label("From", "1113"), from_);
    form->addRow(label("To", "1115"), to_);
    form->addRow(label("Measure", "1117"), type_);
    form->addRow(QString(), channel_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgMeasure::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgMeasure::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(type_, &QComboBox::currentIndexChanged, this, &CDlgMeasure::showChannelFor);
    // This call is needed because the selections above were made before the connect, so no change
    // signal fired for them.
    showChannelFor(values_.type);
    nx::language::TranslateDialog(*this);
}

void CDlgMeasure::showChannelFor(int type)
{
    channel_->setVisible(measureChannelShown(type));
}

void CDlgMeasure::accept()
{
    MeasureDialogValues v;
    v.from = from_->currentIndex();
    v.to = to_->currentIndex();
    v.type = type_->currentIndex();
    const int row = channel_->currentIndex();
    // No selection or a row past the channels falls back to channel 0.
    v.channel = row >= 0 && row < kChannelCount ? channelOfRow[row] : 0;
    // Clamped again, so values() returns the same form after OK as after construction.
    values_ = clampMeasureDialog(v, entries_);
    QDialog::accept();
}
