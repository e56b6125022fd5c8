#pragma once
// "IIC": the I2C decoder's settings. OK stores every field; Cancel nothing.
#include <nx/decoders/CPlugIIC.h>

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace nx::dialogs {
class ColorButton;
}

class CDlgPlugIIC : public QDialog {
    Q_OBJECT
public:
    CDlgPlugIIC(CPlugIIC& settings, QWidget* parent = nullptr);
    void accept() override;

private:
    CPlugIIC& s_;
    QLineEdit* name_;
    QComboBox* scl_;
    QComboBox* sda_;
    QComboBox* format_;
    nx::dialogs::ColorButton *data_, *start_, *stop_, *ack_, *rw_;
};
