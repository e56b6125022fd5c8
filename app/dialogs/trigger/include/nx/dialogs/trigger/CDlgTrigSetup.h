#pragma once
// The Trigger Setup dialog: a tree of the eight trigger types, the page of
// the chosen type, the pre-trigger slider and OK.
//
// The slider applies the pre-trigger percent at once, on every change. OK
// applies the chosen page through ApplyTrigger and closes; any other way of
// closing applies nothing more.
#include <nx/trigger/ApplyTrigger.h>

#include <QDialog>

#include <array>

class CNXDoc;
class QLabel;
class QPushButton;
class QSlider;
class QTreeWidget;
class QTreeWidgetItem;

namespace nx::dialogs::trigger {
class CDlgTriggerSheet;
class CDlgPageTrig;
}

namespace nx::dialogs {

class CDlgTrigSetup : public QDialog {
    Q_OBJECT
public:
    explicit CDlgTrigSetup(CNXDoc& doc, QWidget* parent = nullptr);
    ~CDlgTrigSetup() override;

    // The page shown, 0..7 in trigger-type order.
    int selectedPage() const;
    QWidget* page(int index) const;
    QTreeWidget* tree() const { return tree_; }
    QSlider* slider() const { return slider_; }
    QLabel* preTriggerLabel() const { return preTriggerLabel_; }
    QPushButton* okButton() const { return ok_; }

    // The values of the shown page, as OK hands them to ApplyTrigger.
    nx::trigger::TriggerInputs pageInputs() const;

    void accept() override;

private:
    void buildTree();
    void itemChosen(QTreeWidgetItem* item);
    void sliderMoved(int position);

    CNXDoc& doc_;
    nx::trigger::PreTriggerSlider preTrigger_;
    std::array<QString, 8> labels_;
    QTreeWidget* tree_;
    QSlider* slider_;
    QLabel* preTriggerLabel_;
    trigger::CDlgTriggerSheet* sheet_;
    QPushButton* ok_;
};

} // namespace nx::dialogs
