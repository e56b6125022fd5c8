#pragma once
// The rename popup of Bus Setup: a small yellow frameless window holding one
// edit field (control 1106), dragged by its body. Enter keeps the text and
// hides the popup (entered); Escape hides it and drops the text (escaped).
// Names are limited to 63 UTF-16 code units: the field takes no more.
#include <QtWidgets/QWidget>

class QLineEdit;

class CPopupDialog : public QWidget {
    Q_OBJECT
public:
    explicit CPopupDialog(QWidget* parent);

    // Shows the popup with `text` at the global position `at`, field focused.
    void open(const QString& text, QPoint at);
    QString text() const;
    QLineEdit* edit() const { return edit_; }

signals:
    void entered();
    void escaped();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    QLineEdit* edit_;
    QPoint dragOffset_;
};
