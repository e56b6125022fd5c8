/*
 * Keeps the recent capture paths in QSettings under one key, newest first and trimmed to
 * kRecentCaptures, and refills the File menu's Recent Captures submenu from that list each time it
 * opens. installRecentCaptureMenu finds the submenu through the placeholder action that the
 * frame's menus already hold, so it needs those menus built first. Choosing an item opens the file
 * in the active document, or drops a vanished path from the list.
 */
#include "recent_captures.h"

#include "command_ids.h"
#include "document_window.h"
#include "main_frame.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>

namespace nx::shell {
namespace {
const QString kKey = QStringLiteral("RecentCaptures");
}

QStringList recentCaptures()
{
    // The stored list is trimmed on every read, so a longer list in the settings never reaches the
    // menu.
    QStringList list = QSettings().value(kKey).toStringList();
    while (list.size() > nx::cmd::kRecentCaptures)
        list.removeLast();
    return list;
}

void addRecentCapture(const QString& path)
{
    QStringList list = recentCaptures();
    // An existing path moves to the front instead of appearing twice: [a, b, c] plus b gives [b,
    // a, c].
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > nx::cmd::kRecentCaptures)
        list.removeLast();
    QSettings().setValue(kKey, list);
}

void removeRecentCapture(const QString& path)
{
    QStringList list = recentCaptures();
    list.removeAll(path);
    QSettings().setValue(kKey, list);
}

void installRecentCaptureMenu(CMainFrame& frame)
{
    QAction* placeholder = frame.action(nx::cmd::RecentCaptureFirst);
    // The placeholder's parent is taken as the submenu; without the placeholder, or with a parent
    // that is not a menu, nothing is installed.
    auto* menu = placeholder ? qobject_cast<QMenu*>(placeholder->parent()) : nullptr;
    if (!menu)
        return;
    // The placeholder keeps the language file's text for the empty list.
    placeholder->setEnabled(false);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, placeholder, &frame] {
        // Everything but the placeholder is cleared, and deletion is deferred to the event loop
        // because this runs inside the menu's own show signal.
        for (QAction* a : menu->actions())
            if (a != placeholder)
                menu->removeAction(a), a->deleteLater();
        const QStringList list = recentCaptures();
        placeholder->setVisible(list.isEmpty());
        DocumentWindow* doc = frame.activeDocument();
        for (int i = 0; i < list.size(); ++i) {
            QAction* a = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(list[i]));
            // Item i takes id RecentCaptureFirst + i, so the first item shares its id with the
            // hidden placeholder.
            a->setData(nx::cmd::RecentCaptureFirst + i);
            // Items are disabled with no active document, since opening a capture needs one.
            a->setEnabled(doc != nullptr);
            const QString path = list[i];
            // path is copied into the lambda, so each item keeps its own file after list goes out
            // of scope.
            QObject::connect(a, &QAction::triggered, &frame, [&frame, path] {
                // A file gone since leaves the list, and the instrument keeps capturing.
                if (!QFileInfo::exists(path)) {
                    removeRecentCapture(path);
                    QMessageBox::warning(&frame, frame.windowTitle(),
                                         QStringLiteral("%1 no longer exists; it was removed from Recent Captures.")
                                             .arg(path));
                    return;
                }
                // The active document is looked up again at trigger time, because it may have
                // closed after the menu was shown.
                if (DocumentWindow* d = frame.activeDocument())
                    d->openCaptureFrom(path);
            });
        }
    });
}

} // namespace nx::shell
