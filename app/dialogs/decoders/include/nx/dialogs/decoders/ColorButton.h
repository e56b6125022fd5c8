#pragma once
// A colour picker button: a menu with "Default" (the field's default colour)
// and "Other" (any colour). Disabled, it shows the button-face colour.
#include <QToolButton>

#include <cstdint>

namespace nx::dialogs {

class ColorButton : public QToolButton {
    Q_OBJECT
public:
    ColorButton(std::uint32_t color, std::uint32_t automatic, QWidget* parent = nullptr);

    std::uint32_t color() const { return color_; }
    void setColor(std::uint32_t color);
    std::uint32_t automaticColor() const { return automatic_; }
    // The colour shown: the field's colour, or button face when disabled.
    std::uint32_t shownColor() const;

    QAction* defaultAction_() const { return default_; }
    QAction* otherAction() const { return other_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void chooseOther();

    std::uint32_t color_;
    std::uint32_t automatic_;
    QAction* default_;
    QAction* other_;
};

} // namespace nx::dialogs
