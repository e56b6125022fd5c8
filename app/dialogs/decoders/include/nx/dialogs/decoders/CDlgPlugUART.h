#pragma once
// "UART": the UART decoder's settings. OK stores both ON/OFF boxes, the
// name, channel and colour of a bus only when its box is on, and always the
// framing lists, the format, the three colours and "Reverse".
#include <nx/decoders/CPlugUART.h>

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace nx::dialogs {
class ColorButton;
}

class CDlgPlugUART : public QDialog {
    Q_OBJECT
public:
    CDlgPlugUART(CPlugUART& settings, QWidget* parent = nullptr);
    void accept() override;

private:
    struct Bus {
        QCheckBox* on;
        QLineEdit* name;
        QComboBox* channel;
        nx::dialogs::ColorButton* color;
        void follow() const;
    };

    CPlugUART& s_;
    Bus rx_{}, tx_{};
    QComboBox *baud_, *length_, *parity_, *mode_, *stop_, *format_;
    nx::dialogs::ColorButton *start_, *parityColor_, *stopColor_;
    QCheckBox* reverse_;
};
