/*
 * Builds the yellow frameless tool window holding a frameless edit field inside a 3-pixel margin;
 * presses on that margin start a drag that moves the window. Return in the field and Escape both
 * hide the popup before emitting entered or escaped, so the dialog's handlers find it already
 * hidden.
 */
#include "nx/bus/CPopupDialog.h"

#include <nx/setup/name_text.h>

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>

namespace {
constexpr int kBody = 3; // yellow margin around the field, the part to drag by
}

CPopupDialog::CPopupDialog(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), edit_(new QLineEdit(this))
{
    setObjectName(QStringLiteral("331"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(255, 255, 0));
    p.setColor(QPalette::Base, QColor(255, 255, 0));
    setPalette(p);
    edit_->setObjectName(QStringLiteral("1106"));
    edit_->setFrame(false);
    edit_->setMaxLength(static_cast<int>(nx::setup::kMaxNameUnits));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kBody, kBody, kBody, kBody);
    layout->addWidget(edit_);
    // 160 pixels wide, as tall as the field plus both margins.
    resize(160, edit_->sizeHint().height() + 2 * kBody);
    connect(edit_, &QLineEdit::returnPressed, this, [this] {
        hide();
        emit entered();
    });
}

void CPopupDialog::open(const QString& text, QPoint at)
{
    edit_->setText(text);
    // The whole name is selected, so typing replaces it.
    edit_->selectAll();
    move(at);
    show();
    raise();
    // Activated so keystrokes go to the popup rather than the dialog.
    activateWindow();
    edit_->setFocus();
}

QString CPopupDialog::text() const { return edit_->text(); }

void CPopupDialog::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        hide();
        emit escaped();
        return;
    }
    QWidget::keyPressEvent(e);
}

void CPopupDialog::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        dragOffset_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
    e->accept();
}

void CPopupDialog::mouseMoveEvent(QMouseEvent* e)
{
    if (e->buttons() & Qt::LeftButton)
        move(e->globalPosition().toPoint() - dragOffset_);
    e->accept();
}
