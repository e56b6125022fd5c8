/*
 * Lets the user type the stop expression, accept it only when `Query::parse` takes it, or switch
 * the watch off. OK runs `tryAccept`, which shows the parse error and moves the cursor to it, or
 * accepts; Off sets a flag and accepts, so `expression()` then returns an empty string; Cancel
 * rejects.
 */
#include "nx/filter/StopWhenDialog.h"

#include "nx/filter/Query.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace nx::filter {

StopWhenDialog::StopWhenDialog(const QString& current, QWidget* parent)
    : QDialog(parent),
      edit_(new QLineEdit(current, this)),
      error_(new QLabel(this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)),
      off_(new QPushButton(QStringLiteral("Off"), this))
{
    setWindowTitle(QStringLiteral("Stop When"));
    edit_->setObjectName(QStringLiteral("stopWhenExpression"));
    edit_->setPlaceholderText(QStringLiteral("has NACK, value == 0xEE && has framing-error, pulse(A13, high) < 200ns"));
    edit_->setMinimumWidth(420);
    error_->setObjectName(QStringLiteral("stopWhenError"));
    error_->setWordWrap(true);
    auto* text = new QLabel(QStringLiteral("While capturing runs, stop at the first capture that holds a frame or a "
                                           "pulse this filter expression chooses:"),
                            this);
    text->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(ok_, QDialogButtonBox::AcceptRole);
    buttons->addButton(off_, QDialogButtonBox::DestructiveRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    ok_->setDefault(true);
    // Off is offered only when an expression is armed now.
    off_->setEnabled(!current.isEmpty());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(edit_);
    layout->addWidget(error_);
    layout->addWidget(buttons);
    // The button box's accepted signal is not connected, so OK accepts only through `tryAccept`.
    connect(ok_, &QPushButton::clicked, this, &StopWhenDialog::tryAccept);
    connect(off_, &QPushButton::clicked, this, [this] {
        switchedOff_ = true;
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Typing clears an error left by an earlier OK.
    connect(edit_, &QLineEdit::textEdited, error_, &QLabel::clear);
}

QString StopWhenDialog::expression() const
{
    return switchedOff_ ? QString() : edit_->text().trimmed();
}

void StopWhenDialog::tryAccept()
{
    const QString text = edit_->text().trimmed();
    if (text.isEmpty()) {
        error_->setText(QStringLiteral("Type an expression, or choose Off."));
        return;
    }
    Error error;
    if (!Query::parse(text.toStdString(), error)) {
        error_->setText(QString::fromStdString(error.describe()));
        // Columns count from 1 and 0 means no position: an error at column 5 puts the cursor after
        // the fourth character.
        if (error.column > 0)
            edit_->setCursorPosition(error.column - 1);
        edit_->setFocus();
        return;
    }
    // An accepted OK always reports the typed text, trimmed, through `expression()`.
    switchedOff_ = false;
    accept();
}

} // namespace nx::filter
