// The view's mouse and menus: mark hit test and drag, the pan drag, the mark
// menu and the "Analyzer" context menu, placing marks, and the display
// options of the selected record.
#include "nx/view/CNXView.h"

#include "nx/view/interaction.h"
#include "nx/view/zoomscroll.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/acquisition/MessageSink.h>
#include <nx/language/LanguageTable.h>
#include <nx/language/TranslateDialog.h>

#include <QtGui/QContextMenuEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QMenu>

using namespace nx::view;

namespace {
// The texts of the language in use, found through the view's parents, for
// menus built as they open.
MenuTextLookup languageTexts(const QWidget* view)
{
    const nx::language::LanguageTable& table = nx::language::languageTableFor(view);
    // The lambda holds the table by reference, so it is valid only while the table lives.
    return [&table](int id) -> std::optional<std::u16string> {
        if (const auto text = table.find(id))
            return text->toStdU16String();
        return std::nullopt;
    };
}
} // namespace

Horizontal CNXView::horizontal() const
{
    // Without a document the centre and zoom keep their defaults; centreX still comes from the
    // viewport.
    Horizontal h;
    if (document_ != nullptr) {
        h.centreSample = document_->centreSample();
        h.zoom = document_->zoom();
    }
    h.centreX = centreX(Rect{0, 0, viewport()->width(), viewport()->height()});
    return h;
}

int CNXView::markUnder(int x)
{
    // Hidden marks cannot be taken: a click there pans or opens the
    // "Analyzer" menu as anywhere else.
    if (!options_.showMarks) {
        // -1 means no mark, as from hitMarkAt.
        return -1;
    }
    return hitMarkAt(measure_.marks(), horizontal(), x, sampleCount());
}

void CNXView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || document_ == nullptr) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Both drags measure their movement from this press point.
    pressPoint_ = event->position().toPoint();
    const int hit = markUnder(pressPoint_.x());
    if (hit >= 0) {
        hitMark_ = hit;
        draggingMark_ = true;
        panning_ = false;
        // The drag starts where the mark is drawn; its position changes only
        // once the mouse moves it off that sample.
        valueAtPress_ = static_cast<std::uint32_t>(
            shownMarkPosition(measure_.marks()[static_cast<std::size_t>(hit)].position, sampleCount()));
        viewport()->setCursor(Qt::SizeHorCursor);
        viewport()->update(); // the readout beside the mark
    } else {
        panning_ = true;
        draggingMark_ = false;
        // For a pan, valueAtPress_ is the centre sample at the press.
        valueAtPress_ = document_->centreSample();
        viewport()->setCursor(Qt::PointingHandCursor);
    }
    event->accept();
}

void CNXView::mouseMoveEvent(QMouseEvent* event)
{
    if (document_ == nullptr) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const int x = event->position().toPoint().x();
    if (panning_) {
        // The new centre comes from the centre at the press and the mouse's x distance at the
        // current zoom; it is queued only when it changes.
        const std::uint32_t c = panCentre(valueAtPress_, pressPoint_.x(), x, document_->zoom(), sampleCount());
        if (c != document_->centreSample()) {
            queueSetCentre(c);
        }
    } else if (draggingMark_) {
        MarkRecord* mark = measure_.markAt(hitMark_);
        // The position comes from the shown position at the press; it is written only when it
        // differs from where the mark is drawn, so a mark shown clamped keeps its stored value
        // until actually moved.
        const std::uint32_t p = dragMarkPosition(valueAtPress_, pressPoint_.x(), x, document_->zoom(), sampleCount());
        if (mark != nullptr &&
            static_cast<std::uint32_t>(shownMarkPosition(mark->position, sampleCount())) != p) {
            mark->position = static_cast<std::int32_t>(p);
            viewport()->update();
        }
    } else if (markUnder(x) >= 0) {
        viewport()->setCursor(Qt::SizeHorCursor);
    } else {
        viewport()->unsetCursor();
    }
    event->accept();
}

void CNXView::mouseReleaseEvent(QMouseEvent* event)
{
    // A left release ends either drag; only a mark drag needs a repaint.
    if (event->button() == Qt::LeftButton && (panning_ || draggingMark_)) {
        const bool readoutShown = draggingMark_;
        panning_ = false;
        draggingMark_ = false;
        viewport()->unsetCursor();
        if (readoutShown) {
            viewport()->update(); // the readout goes with the drag
        }
        event->accept();
        return;
    }
    // Right-button menus open on release, and only inside the viewport.
    if (event->button() == Qt::RightButton && document_ != nullptr &&
        viewport()->rect().contains(event->position().toPoint())) {
        const QPoint p = event->position().toPoint();
        const int hit = markUnder(p.x());
        if (hit >= 0) {
            // The mark menu's commands act on hitMark_.
            hitMark_ = hit;
            openMenu(markMenu(languageTexts(this)), viewport()->mapToGlobal(p));
        } else {
            // menuPoint_ is where PlaceMark puts a mark chosen from this menu.
            menuPoint_ = p;
            openMenu(analyzerMenu(measure_.marks(), languageTexts(this)), viewport()->mapToGlobal(p));
        }
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void CNXView::contextMenuEvent(QContextMenuEvent* event)
{
    // The right button opens its menus on release; this is the keyboard's
    // menu key, which opens the "Analyzer" menu where it says. "Placed" still
    // uses the last right-click point.
    if (event->reason() == QContextMenuEvent::Mouse || document_ == nullptr) {
        event->accept();
        return;
    }
    openMenu(analyzerMenu(measure_.marks(), languageTexts(this)), event->globalPos());
    event->accept();
}

void CNXView::openMenu(const std::vector<MenuEntry>& entries, const QPoint& global)
{
    // Only one menu exists at a time; the old one is deleted and the new one is a child of the
    // view.
    delete contextMenu_;
    contextMenu_ = new QMenu(this);
    // A std::function lets the lambda call itself for submenus; it captures itself by reference.
    const std::function<void(QMenu*, const std::vector<MenuEntry>&)> fill = [&](QMenu* menu,
                                                                               const std::vector<MenuEntry>& list) {
        for (const MenuEntry& e : list) {
            if (e.isSeparator()) {
                menu->addSeparator();
            } else if (!e.items.empty()) {
                fill(menu->addMenu(QString::fromStdU16String(e.text)), e.items);
            } else {
                QAction* a = menu->addAction(QString::fromStdU16String(e.text));
                a->setData(e.id);
                const int id = e.id;
                // available_, when set, decides enabling; otherwise any command the view handles
                // is enabled.
                a->setEnabled(available_ ? available_(id) : handlesCommand(id));
                if (id == cmd::ShowGrid || id == cmd::ShowMark || id == cmd::ShowTrigger) {
                    a->setCheckable(true);
                    // The three show options are checkable and reflect options_ as the menu opens.
                    a->setChecked(id == cmd::ShowGrid    ? options_.showGrid
                                  : id == cmd::ShowMark ? options_.showMarks
                                                        : options_.showTrigger);
                }
                connect(a, &QAction::triggered, this, [this, id] { route(id); });
            }
        }
    };
    fill(contextMenu_, entries);
    contextMenu_->popup(global);
}

void CNXView::route(int id)
{
    // router_, when set, takes every menu command in place of OnCommand.
    if (router_) {
        router_(id);
    } else {
        OnCommand(id);
    }
}

void CNXView::placeMark(int index)
{
    MarkRecord* mark = measure_.markAt(index);
    if (document_ == nullptr || mark == nullptr) {
        return;
    }
    // The sample comes from menuPoint_, not from the current mouse position.
    const std::uint32_t p = xToSample(horizontal(), menuPoint_.x(), sampleCount());
    if (static_cast<std::uint32_t>(mark->position) != p) {
        mark->position = static_cast<std::int32_t>(p);
        viewport()->update();
    }
}

void CNXView::rowOption(int id)
{
    if (document_ == nullptr) {
        return;
    }
    // selectedRecord is an index into the displayed records; out of range, the colour path
    // returns.
    const int selected = document_->selectedRecord;
    RowChange change;
    if (id == cmd::DisplayColor) {
        std::uint32_t current = 0;
        {
            DisplayDataAccess access = document_->lockDisplayData();
            auto& records = access.displayedBuses().records();
            if (selected < 0 || static_cast<std::size_t>(selected) >= records.size()) {
                return;
            }
            current = records[static_cast<std::size_t>(selected)].color;
        }
        const std::optional<std::uint32_t> chosen = askColor_ ? askColor_(current) : [this]() {
            const QColor c = QColorDialog::getColor(QColor(), this);
            if (!c.isValid()) {
                return std::optional<std::uint32_t>();
            }
            // Packed as red in the low byte, then green, then blue; for example (255, 128, 0)
            // gives 0x0080FF.
            return std::optional<std::uint32_t>(static_cast<std::uint32_t>(c.red()) |
                                                (static_cast<std::uint32_t>(c.green()) << 8) |
                                                (static_cast<std::uint32_t>(c.blue()) << 16));
        }();
        if (!chosen) {
            return;
        }
        // The records are locked again for the write, as the earlier lock was released.
        DisplayDataAccess access = document_->lockDisplayData();
        change = applyRowColor(access.displayedBuses().records(), selected, *chosen);
    } else {
        DisplayDataAccess access = document_->lockDisplayData();
        change = applyRowOption(access.displayedBuses().records(), selected, id);
    }
    // An unchanged row causes no repaint or message.
    if (!change.changed) {
        return;
    }
    viewport()->update();
    // The name pane is repainted only when the change says so.
    if (change.repaintNames) {
        postToShell(nx::kMsgRepaintNames, 0, 0);
    }
}

bool CNXView::handlesCommand(int id)
{
    switch (id) {
    case ScrollFirst:
    case ScrollTrigger:
    case ScrollLast:
    case ScrollMark1:
    case ScrollMark2:
    case ZoomIn:
    case ZoomOut:
    case ZoomAll:
        return true;
    default:
        // This range covers both scroll-to-mark and place-mark ids.
        return (id >= cmd::ScrollToMarkFirst && id <= cmd::PlaceMarkLast) || isRowOptionCommand(id);
    }
}

bool CNXView::commandEnabled(int id) const
{
    // Every command that is not a row option is enabled.
    if (!isRowOptionCommand(id)) {
        return true;
    }
    if (document_ == nullptr) {
        // Without a document only the two bit-order commands are disabled.
        return id != cmd::OrderMsbOnTop && id != cmd::OrderLsbOnTop;
    }
    DisplayDataAccess access = document_->lockDisplayData();
    // Enabling follows the selected record's state, read under the lock.
    return rowCommandState(access.displayedBuses().records(), document_->selectedRecord, id).enabled;
}

bool CNXView::commandChecked(int id) const
{
    // Without a document, or for any non-row command, nothing is checked.
    if (document_ == nullptr || !isRowOptionCommand(id)) {
        return false;
    }
    DisplayDataAccess access = document_->lockDisplayData();
    return rowCommandState(access.displayedBuses().records(), document_->selectedRecord, id).checked;
}
