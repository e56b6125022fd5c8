#pragma once
// "SPI": the SPI decoder's settings. Names, channels and colours of MOSI
// and MISO are stored only when their box is on; the rest always. "CS
// Signal" lists the 32 channels and "No CS" (csUsed 0, csChannel 32).
#include <nx/decoders/CPlugSPI.h>

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace nx::dialogs {
class ColorButton;
}

class CDlgPlugSPI : public QDialog {
    Q_OBJECT
public:
    CDlgPlugSPI(CPlugSPI& settings, QWidget* parent = nullptr);
    void accept() override;

private:
    struct Line {
        QCheckBox* on;
        QLineEdit* name;
        QComboBox* channel;
        nx::dialogs::ColorButton* color;
        void follow() const;
    };

    CPlugSPI& s_;
    Line mosi_{}, miso_{};
    QComboBox *clock_, *cs_, *length_, *mode_, *order_, *format_;
    QCheckBox* csLow_;
};
