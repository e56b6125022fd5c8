/*
 * Builds the Trigger Setup dialog from the document. A page context read once from the stored
 * trigger, the settings and the displayed buses seeds all eight pages. The pages are added to the
 * sheet in trigger-type order, so a page index equals its type. The tree lists the type labels
 * under groups, and choosing a leaf finds its page by comparing the item text with labels_. The
 * slider forwards every move to PreTriggerSlider, and OK hands the shown page's inputs to
 * ApplyTrigger, closing only when they were applied.
 */
#include "nx/dialogs/trigger/CDlgTrigSetup.h"

#include "CDlgPageTrigAdvance.h"
#include "CDlgPageTrigBus.h"
#include "ControlId.h"
#include "TriggerPage.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/language/TranslateDialog.h>

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace nx::dialogs {

using namespace nx::dialogs::trigger;
using namespace nx::trigger;

namespace {

// Gathers what the pages start from: the stored trigger blocks and bus indexes, the A/B enables
// and logic from the settings, and the displayed buses read through lockDisplayData.
TriggerPageContext pageContext(CNXDoc& doc)
{
    TriggerPageContext ctx;
    ctx.stored = storedTrigger(doc);
    const DeviceSettings& s = doc.settings();
    ctx.enableA = s.triggerAEnable;
    ctx.enableB = s.triggerBEnable;
    ctx.logic = s.triggerLogic;
    ctx.buses = doc.lockDisplayData().displayedBuses();
    return ctx;
}

} // namespace

CDlgTrigSetup::CDlgTrigSetup(CNXDoc& doc, QWidget* parent)
    : QDialog(parent),
      doc_(doc),
      preTrigger_(doc),
      tree_(withId(new QTreeWidget(this), 1015)),
      slider_(withId(new QSlider(Qt::Horizontal, this), 1016)),
      preTriggerLabel_(withId(new QLabel(this), 1017)),
      sheet_(new CDlgTriggerSheet(this)),
      ok_(captioned<QPushButton>(1, this))
{
    withId(this, rid::TrigSetup);
    setWindowTitle(englishText(rid::TrigSetup));
    // labels_ is filled before the pages and the tree are built, because the tree items and
    // itemChosen both match on these exact texts.
    for (int i = 0; i < kTriggerTypeCount; ++i)
        labels_[i] = triggerText(this, sid::TypeLabelFirst + i);

    // Pages in trigger-type order.
    const TriggerPageContext ctx = pageContext(doc);
    // Insertion order gives the page index that setCurrentIndex(type) relies on: the single-signal
    // types, then the bus types, then Advance, then Immediately.
    for (int type : {kTypeRisingEdge, kTypeFallingEdge, kTypeEitherEdge})
        sheet_->addWidget(new CDlgPageTrigSingleSignal(type, ctx, sheet_));
    for (int type : {kTypeData, kTypeDataDelay, kTypeDataEdge})
        sheet_->addWidget(new CDlgPageTrigBus(type, ctx, sheet_));
    sheet_->addWidget(new CDlgPageTrigAdvance(ctx, sheet_));
    sheet_->addWidget(new CDlgPageTrigImmediately(sheet_));

    // Layout: tree left of the page area, slider and OK underneath.
    auto* area = withId(new QFrame(this), 1018);
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->addWidget(sheet_);
    auto* top = new QHBoxLayout;
    top->addWidget(tree_);
    top->addWidget(area, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(preTriggerLabel_);
    bottom->addWidget(slider_, 1);
    bottom->addWidget(ok_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    // The pre-trigger percent runs from 5 to 95. valueChanged is connected only after setValue, so
    // the initial value reaches sliderMoved once, at the end of the constructor.
    slider_->setRange(5, 95);
    slider_->setValue(doc.settings().preTriggerPercent);
    connect(slider_, &QSlider::valueChanged, this, &CDlgTrigSetup::sliderMoved);

    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &CDlgTrigSetup::accept);

    buildTree();
    const int stored = doc.settings().triggerType;
    // A stored type past the last one falls back to the Immediately page.
    const int type = stored < kTriggerTypeCount ? stored : static_cast<int>(kTypeImmediately);
    sheet_->setCurrentIndex(type);
    // MatchRecursive reaches the leaves under the groups. Making the found item current calls
    // itemChosen, which selects the same page. When no item carries the label, the page set above
    // stays shown.
    const auto found = tree_->findItems(labels_[type], Qt::MatchExactly | Qt::MatchCaseSensitive | Qt::MatchRecursive);
    if (!found.isEmpty())
        tree_->setCurrentItem(found.front());

    // Every control exists: relabel by id, then write the texts the dialog
    // composes itself.
    nx::language::TranslateDialog(*this);
    sliderMoved(slider_->value()); // the label; equals the stored percent, so nothing is queued
}

CDlgTrigSetup::~CDlgTrigSetup() = default;

void CDlgTrigSetup::buildTree()
{
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setStyleSheet(QStringLiteral("QTreeWidget { background-color: black; color: rgb(0, 255, 0); }"));
    tree_->setMinimumWidth(180);

    auto* root = new QTreeWidgetItem(tree_, {triggerText(this, sid::TriggerTypeRoot)});
    // Each group takes its child items from labels_. Advance and Immediately get no children, so
    // they are leaves whose own group text is matched in itemChosen.
    auto group = [&](int id, std::initializer_list<int> types) {
        auto* g = new QTreeWidgetItem(root, {triggerText(this, id)});
        for (int t : types)
            new QTreeWidgetItem(g, {labels_[t]});
    };
    group(sid::GroupSingleSignal, {kTypeRisingEdge, kTypeFallingEdge, kTypeEitherEdge});
    group(sid::GroupBus, {kTypeData, kTypeDataDelay, kTypeDataEdge});
    group(sid::GroupAdvance, {});
    group(sid::GroupImmediately, {});
    tree_->expandAll();
    // Wide enough for the longest label of the language shown.
    tree_->resizeColumnToContents(0);
    // Adds the frame and a small margin to the fitted column width, never going below 180 px.
    tree_->setMinimumWidth(std::max(180, tree_->columnWidth(0) + 2 * tree_->frameWidth() + 4));
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { itemChosen(item); });
}

// A group passes the selection on to its first child; a leaf shows the page
// whose type label is its text, and no page change when none is.
void CDlgTrigSetup::itemChosen(QTreeWidgetItem* item)
{
    if (!item)
        return;
    if (item->childCount() > 0) {
        // Making the child current emits currentItemChanged again, and that call shows the leaf's
        // page.
        tree_->setCurrentItem(item->child(0));
        return;
    }
    for (int i = 0; i < kTriggerTypeCount; ++i) {
        if (item->text(0) == labels_[i]) {
            sheet_->setCurrentIndex(i);
            return;
        }
    }
}

void CDlgTrigSetup::sliderMoved(int position)
{
    // The translated caption is followed by the position; for example, position 20 gives the
    // caption, then "20 %".
    const QByteArray caption = triggerText(this, sid::PreTriggerPos).toUtf8();
    preTriggerLabel_->setText(QString::asprintf("%s %d %%", caption.constData(), position));
    // Called on every value change, not only when the slider is released.
    preTrigger_.moved(position);
}

int CDlgTrigSetup::selectedPage() const { return sheet_->currentIndex(); }

QWidget* CDlgTrigSetup::page(int index) const { return sheet_->widget(index); }

// The current sheet index picks the page, whose virtual inputs() supplies the values for its type.
TriggerInputs CDlgTrigSetup::pageInputs() const { return sheet_->page(sheet_->currentIndex())->inputs(); }

void CDlgTrigSetup::accept()
{
    // Any result other than Applied leaves the dialog open. NoBus gets its own message, and every
    // other result gets the bus-without-signal message.
    const TriggerResult r = ApplyTrigger(doc_, pageInputs());
    if (r == TriggerResult::Applied) {
        QDialog::accept();
        return;
    }
    // Nothing was applied: say why and let the user choose again.
    const int why = r == TriggerResult::NoBus ? sid::NoBusToTrigger : sid::BusWithoutSignal;
    QMessageBox::information(this, windowTitle(), triggerText(this, why));
}

} // namespace nx::dialogs
