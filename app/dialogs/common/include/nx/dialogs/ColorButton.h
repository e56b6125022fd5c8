#pragma once
// A colour button: shows its colour and, when clicked, offers "Default"
// (the automatic colour it was given) and "Other" (the colour chooser).
// Disabled, it shows the button-face colour.
#include <QToolButton>

#include <cstdint>

class QAction;

namespace nx::dialogs {

class ColorButton : public QToolButton {
    Q_OBJECT
public:
    // Colours are 0x00BBGGRR.
    explicit ColorButton(std::uint32_t automatic, QWidget* parent = nullptr);
    ColorButton(std::uint32_t color, std::uint32_t automatic, QWidget* parent = nullptr);

    std::uint32_t color() const { return color_; }
    void setColor(std::uint32_t color);
    std::uint32_t automaticColor() const { return automatic_; }
    // The colour shown: the button's colour, or button face when disabled.
    std::uint32_t shownColor() const;

    QAction* defaultAction() const { return default_; }
    QAction* otherAction() const { return other_; }

signals:
    void colorChanged(std::uint32_t color);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void chooseOther();

    std::uint32_t automatic_;
    std::uint32_t color_;
    QAction* default_;
    QAction* other_;
};

// 0x00BBGGRR <-> QColor.
QColor toQColor(std::uint32_t bgr);
std::uint32_t fromQColor(const QColor& c);

} // namespace nx::dialogs
