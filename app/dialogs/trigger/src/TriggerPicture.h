#pragma once
// The picture of a trigger type on a page (control 1019), drawn at the size
// the control has.
#include <QWidget>

namespace nx::dialogs::trigger {

class TriggerPicture : public QWidget {
public:
    TriggerPicture(int type, int resourceId, QWidget* parent);
    int type() const { return type_; }
    QSize sizeHint() const override { return {250, 150}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int type_;
};

} // namespace nx::dialogs::trigger
