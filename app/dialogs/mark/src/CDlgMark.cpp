/*
 * Implements the Mark dialog. The constructor seeds name, colour and sample number from the given
 * values, checks the Samples radio, tags each control with its id, lays them out and then
 * translates the captions. accept packs the raw control contents into MarkDialogControls and lets
 * acceptMarkDialog, together with the context, produce the values. If acceptMarkDialog fails, a
 * warning appears and the dialog stays open with focus on the name.
 */
#include "nx/dialogs/CDlgMark.h"

#include "nx/dialogs/ColorButton.h"
#include "nx/dialogs/NumberValidator.h"

#include <nx/language/TranslateDialog.h>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace nx::measure;

CDlgMark::CDlgMark(const MarkDialogValues& values, MarkDialogContext context, QWidget* parent)
    : QDialog(parent), values_(values), context_(std::move(context)), name_(new QLineEdit(this)),
      color_(new nx::dialogs::ColorButton(kMarkDefaultColor, this)),
      centre_(new QRadioButton(QStringLiteral("Center the window"), this)),
      samples_(new QRadioButton(QStringLiteral("Samples"), this)), number_(new QLineEdit(this))
{
    setObjectName(QStringLiteral("334"));
    setWindowTitle(QStringLiteral("Mark"));
    name_->setObjectName(QStringLiteral("1109"));
    color_->setObjectName(QStringLiteral("1111"));
    centre_->setObjectName(QStringLiteral("1093"));
    samples_->setObjectName(QStringLiteral("1094"));
    number_->setObjectName(QStringLiteral("1210"));

    name_->setText(QString::fromStdU16String(values.name));
    color_->setColor(values.color);
    // Limits the number box to digits, so only whole sample numbers can be typed.
    nx::dialogs::acceptOnlyNumbers(number_, nx::dialogs::NumberNotation::Digits);
    // A negative stored position is shown as 0.
    number_->setText(QString::number(values.position < 0 ? 0 : values.position));
    // Samples is always preselected; nothing in the given values chooses the Centre radio.
    samples_->setChecked(true);

    auto* grid = new QGridLayout;
    auto* nameLabel = new QLabel(QStringLiteral("Name"), this);
    nameLabel->setObjectName(QStringLiteral("1108"));
    auto* colorLabel = new QLabel(QStringLiteral("Color"), this);
    colorLabel->setObjectName(QStringLiteral("1110"));
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(name_, 0, 1);
    grid->addWidget(colorLabel, 1, 0);
    grid->addWidget(color_, 1, 1, Qt::AlignLeft);

    auto* position = new QGroupBox(QStringLiteral("Position"), this);
    position->setObjectName(QStringLiteral("1112"));
    auto* pl = new QGridLayout(position);
    pl->addWidget(centre_, 0, 0, 1, 2);
    pl->addWidget(samples_, 1, 0);
    pl->addWidget(number_, 1, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgMark::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgMark::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(position);
    layout->addWidget(buttons);
    nx::language::TranslateDialog(*this);
}

void CDlgMark::accept()
{
    MarkDialogControls controls;
    controls.name = name_->text().toStdU16String();
    controls.color = color_->color();
    controls.centreTheWindow = centre_->isChecked();
    // The number is passed as text, and parsing it is left to acceptMarkDialog. Any false return
    // from that call shows the same warning.
    controls.samples = number_->text().toStdU16String();
    MarkDialogValues out;
    if (!acceptMarkDialog(controls, context_, out)) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("The name is integrant!"));
        name_->setFocus();
        return;
    }
    // values_ is replaced only on success, so Cancel leaves the given values in place.
    values_ = out;
    QDialog::accept();
}
