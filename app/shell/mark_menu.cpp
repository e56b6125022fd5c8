// The "Scroll to Mark" submenu, rebuilt from the active view's marks.
#include "main_frame.h"

#include "command_ids.h"
#include "document_window.h"

#include <nx/measure/COutputWnd.h>
#include <nx/view/CNXView.h>

#include <QAction>
#include <QDockWidget>
#include <QMenu>

using namespace nx::shell;

// Returns null when the output pane has not been built yet or when its widget is not a COutputWnd.
COutputWnd* CMainFrame::outputWnd() const
{
    return output_ != nullptr ? qobject_cast<COutputWnd*>(output_->widget()) : nullptr;
}

void CMainFrame::rebuildScrollToMarkMenu()
{
    if (scrollToMark_ == nullptr)
        return;
    DocumentWindow* doc = activeDocument();
    if (doc == nullptr)
        return; // the start-up items stay until there is a view
    // Each old item's id is dropped from actions_ before clear() deletes the menu's actions, so
    // action() never hands back an action that is gone.
    for (QAction* a : scrollToMark_->actions())
        actions_.erase(a->data().toInt());
    scrollToMark_->clear();
    const auto& marks = doc->view()->measure().marks();
    // Items stop at 499, so ids stay between ScrollToMarkFirst and 499 ids above it, below the
    // next range; marks past the 499th get no item.
    constexpr std::size_t kMaxItems = 499; // ids 10001 ... 10499
    for (std::size_t i = 0; i < marks.size() && i < kMaxItems; ++i) {
        const int id = nx::cmd::ScrollToMarkFirst + static_cast<int>(i);
        QAction* a = scrollToMark_->addAction(QString::fromStdU16String(marks[i].name));
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, id] { onCommand(id); });
        actions_[id] = a;
    }
}
