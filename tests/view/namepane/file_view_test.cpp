// The name pane widget beside a view whose document runs no threads: mouse
// actions change the records, 1126 repaints, the row menu opens on rows.
#include "nx/namepane/CFileView.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/acquisition/MessageSink.h>
#include <nx/namepane/name_rows.h>
#include <nx/view/CNXView.h>

#include <QtGui/QContextMenuEvent>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace nx::namepane;

namespace {

void ensureApp()
{
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "nxnamepane-widget-test";
        static char* argv[] = {name, nullptr};
        // Never destroyed: input devices that the test clicks create would
        // outlive it at exit.
        new QApplication(argc, argv);
    }
}

BusRecord makeRecord(std::uint32_t mask, const char16_t* name, bool expanded = false)
{
    BusRecord r;
    r.SetMembers(mask);
    r.name = name;
    r.expanded = expanded ? 1 : 0;
    return r;
}

constexpr int kTop = kRowsTopOffset;

// Counts the paints of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

struct NamePaneWidget : ::testing::Test {
    NamePaneWidget()
    {
        ensureApp();
        view = std::make_unique<CNXView>();
        view->attach(doc, nullptr);
        pane = std::make_unique<CFileView>();
        pane->resize(200, 400);
        pane->setPaneView(view.get());
        pane->show();
    }
    ~NamePaneWidget() override
    {
        pane.reset();
        view.reset();
    }

    void setRecords(std::vector<BusRecord> list)
    {
        doc.lockDisplayData().displayedBuses().records() = std::move(list);
        paint();
    }
    std::vector<BusRecord> records()
    {
        return doc.lockDisplayData().displayedBuses().records();
    }
    QImage paint() { return pane->grab().toImage(); }
    QRgb px(const QImage& img, int x, int y) const { return img.pixel(x, y) & 0xFFFFFFu; }

    void press(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mousePress(pane.get(), b, {}, p); }
    void release(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseRelease(pane.get(), b, {}, p); }
    void click(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseClick(pane.get(), b, {}, p); }
    void move(QPoint p, Qt::MouseButtons held)
    {
        QMouseEvent e(QEvent::MouseMove, p, pane->mapToGlobal(p), Qt::NoButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(pane.get(), &e);
    }
    void doubleClick(QPoint p)
    {
        QMouseEvent e(QEvent::MouseButtonDblClick, p, pane->mapToGlobal(p), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pane.get(), &e);
    }

    CNXDoc doc;
    std::unique_ptr<CNXView> view;
    std::unique_ptr<CFileView> pane;
};

} // namespace

TEST_F(NamePaneWidget, DrawsNothingWithoutAView)
{
    setRecords({makeRecord(0x1, u"S0")});
    pane->setPaneView(nullptr);
    const QImage img = paint();
    EXPECT_EQ(pane->paneRows(), QRect(0, kTop, 200, 400 - kTop));
    for (int y = kTop - 3; y < 400; ++y)
        ASSERT_EQ(px(img, 100, y), qRgb(240, 240, 240) & 0xFFFFFFu) << y;
}

TEST_F(NamePaneWidget, ClickOnMemberSelectsItAndRepaintsTheView)
{
    setRecords({makeRecord(0x1, u"S0"), makeRecord(0xF, u"Bus1", true)});
    {
        auto access = doc.lockDisplayData();
        access.displayedBuses().records()[0].selected = 1;
    }
    view->resize(300, 300);
    view->show();
    QTest::qWait(50);
    PaintCounter viewPaints;
    view->viewport()->installEventFilter(&viewPaints);
    const int memberTop = records()[1].members[1].rowTop;
    ASSERT_EQ(memberTop, kTop + 60); // S0, Bus1, member 0, member 1
    click(QPoint(150, memberTop + 10));
    const auto r = records();
    EXPECT_FALSE(r[0].selected);
    EXPECT_FALSE(r[1].selected);
    EXPECT_TRUE(r[1].members[1].selected);
    EXPECT_FALSE(r[1].members[0].selected);
    QTest::qWait(50);
    EXPECT_GE(viewPaints.paints, 1); // the view shows the selection at once
    EXPECT_EQ(doc.selectedRecord, -1); // a left click does not change the row the commands act on
    // The pane shows it blue on its next paint.
    EXPECT_EQ(px(paint(), 150, memberTop + 2), 0x0080C0u);
}

TEST_F(NamePaneWidget, AnalogRowEdgeDragHasAFloorOfTwenty)
{
    BusRecord analog = makeRecord(0xFF, u"Wave");
    analog.displayStyle = 0;
    analog.analogHeight = 40;
    setRecords({analog, makeRecord(0xFF00, u"Digi")});
    const int bottom = kTop + 40;

    move(QPoint(100, bottom - 1), Qt::NoButton);
    EXPECT_EQ(pane->cursor().shape(), Qt::SizeVerCursor);
    move(QPoint(100, bottom - 10), Qt::NoButton);
    EXPECT_EQ(pane->cursor().shape(), Qt::ArrowCursor);

    press(QPoint(100, bottom - 1));
    EXPECT_TRUE(pane->resizing());
    EXPECT_EQ(pane->resizeRecord(), 0);
    move(QPoint(100, kTop + 70), Qt::LeftButton);
    EXPECT_EQ(records()[0].analogHeight, 70);
    move(QPoint(100, kTop + 4), Qt::LeftButton);
    EXPECT_EQ(records()[0].analogHeight, 20);
    release(QPoint(100, kTop + 4));
    EXPECT_FALSE(pane->resizing());
    EXPECT_EQ(pane->resizeRecord(), -1);

    // The digital bus row's edge: the drag changes nothing.
    paint();
    const int digiBottom = records()[1].rowRect.bottom;
    press(QPoint(100, digiBottom - 1));
    EXPECT_EQ(pane->resizeRecord(), 1);
    move(QPoint(100, digiBottom + 50), Qt::LeftButton);
    release(QPoint(100, digiBottom + 50));
    EXPECT_EQ(records()[1].analogHeight, 20);
    EXPECT_EQ(records()[1].rowRect.bottom - records()[1].rowRect.top, 20);
}

TEST_F(NamePaneWidget, DoubleClickExpandsAndCollapses)
{
    setRecords({makeRecord(0xF, u"Bus1")});
    doubleClick(QPoint(60, kTop + 10));
    EXPECT_TRUE(records()[0].expanded);
    paint();
    EXPECT_TRUE(records()[0].members[3].onScreen);
    doubleClick(QPoint(60, kTop + 10));
    EXPECT_FALSE(records()[0].expanded);
    doubleClick(QPoint(60, kTop + 200)); // empty space
    EXPECT_FALSE(records()[0].expanded);
}

TEST_F(NamePaneWidget, RightClickOnRowOpensTheRowMenu)
{
    setRecords({makeRecord(0x1, u"S0"), makeRecord(0xF, u"Bus1")});
    click(QPoint(60, kTop + 200), Qt::RightButton); // below the last row
    EXPECT_EQ(pane->rowMenu(), nullptr);
    EXPECT_EQ(doc.selectedRecord, -1);

    std::vector<int> ran;
    pane->setCommandRoute({[](int id) { return id == CFileView::DisplayColor; },
                           [&ran](int id) { ran.push_back(id); }});
    click(QPoint(60, kTop + 25), Qt::RightButton);
    EXPECT_EQ(doc.selectedRecord, 1);
    QMenu* menu = pane->rowMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());

    const QList<QAction*> top = menu->actions();
    ASSERT_EQ(top.size(), 5);
    const QStringList subTitles{"Display Format", "Display Style", "Display Order"};
    const std::vector<std::vector<int>> subIds{{32802, 32803, 32804}, {32806, 32807}, {32818, 32819}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(top[i]->menu(), nullptr);
        EXPECT_EQ(top[i]->text(), subTitles[i]);
        std::vector<int> ids;
        for (QAction* a : top[i]->menu()->actions()) {
            ids.push_back(a->data().toInt());
            EXPECT_FALSE(a->isEnabled());
        }
        EXPECT_EQ(ids, subIds[i]);
    }
    EXPECT_EQ(top[3]->text(), "Display Color");
    EXPECT_TRUE(top[3]->isEnabled());
    EXPECT_EQ(top[4]->text(), "Show Property");
    EXPECT_EQ(top[4]->data().toInt(), 32774);
    EXPECT_FALSE(top[4]->isEnabled());
    top[3]->trigger();
    EXPECT_EQ(ran, std::vector<int>{CFileView::DisplayColor});
    menu->close();

    // The keyboard's menu request opens it without changing the record.
    doc.selectedRecord = 0;
    pane->setTextLookup([](int id, const QString& english) {
        return id == 10037 ? QStringLiteral("Farbe") : english;
    });
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), pane->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(pane.get(), &key);
    ASSERT_NE(pane->rowMenu(), nullptr);
    EXPECT_TRUE(pane->rowMenu()->isVisible());
    EXPECT_EQ(pane->rowMenu()->actions()[3]->text(), "Farbe");
    EXPECT_EQ(doc.selectedRecord, 0);
    pane->rowMenu()->close();
}

// Message 1126 repaints the pane: it follows the view's first visible row
// and the live input levels.
TEST_F(NamePaneWidget, RepaintMessageFollowsScrollAndLevels)
{
    setRecords({makeRecord(1u << 2, u"S0"), makeRecord(1u << 3, u"S1")});
    doc.settings().liveLevels = 1u << 2;
    QImage img = paint();
    const int m = kTop + 10;
    EXPECT_EQ(px(img, kLevelX + 3, m - 5), 0xFF0000u);

    QTest::qWait(50); // no paint is pending any more
    doc.firstVisibleRow = 1;
    doc.settings().liveLevels = 0;
    QTest::qWait(50);
    EXPECT_TRUE(records()[0].onScreen); // nothing repaints the pane on its own
    QCoreApplication::postEvent(pane.get(), new QEvent(static_cast<QEvent::Type>(nx::kMsgRepaintNames)));
    QCoreApplication::sendPostedEvents(pane.get());
    QTest::qWait(50);
    auto r = records();
    EXPECT_FALSE(r[0].onScreen);
    EXPECT_EQ(r[1].rowRect.top, kTop);
    click(QPoint(60, kTop + 10));
    EXPECT_FALSE(records()[0].selected);
    EXPECT_TRUE(records()[1].selected);
    img = paint();
    EXPECT_EQ(px(img, kLevelX + 3, m + 3), 0x808080u); // S1 is low
}

// The wheel over the pane scrolls the rows of the pane and the view
// together, as the view's vertical scroll bar does.
TEST_F(NamePaneWidget, WheelScrollsThePaneAndTheViewTogether)
{
    std::vector<BusRecord> list;
    for (int i = 0; i < 40; ++i) list.push_back(makeRecord(1u << (i % 32), u"S"));
    setRecords(std::move(list));
    // A capture, so that the view's paint gives its scroll bar the range.
    CaptureRecord capture;
    capture.valid = 1;
    capture.samples = std::shared_ptr<std::uint32_t[]>(new std::uint32_t[2048]());
    capture.sampleCount = 2048;
    doc.offerCapture(std::move(capture));
    doc.runDisplayPass();
    view->resize(300, 300);
    view->show();
    QTest::qWait(50);
    ASSERT_EQ(view->verticalScrollBar()->maximum(), 39);
    PaintCounter viewPaints;
    view->viewport()->installEventFilter(&viewPaints);
    auto wheel = [this](int angle) {
        const QPoint at(60, kTop + 30);
        QWheelEvent e(at, pane->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(pane.get(), &e);
        QTest::qWait(20);
    };
    const int notch = std::max(QApplication::wheelScrollLines(), 1);

    wheel(-120); // towards the user: the rows below come up
    EXPECT_EQ(doc.firstVisibleRow, notch);
    EXPECT_EQ(view->verticalScrollBar()->sliderPosition(), notch);
    EXPECT_GE(viewPaints.paints, 1);
    paint();
    EXPECT_FALSE(records()[0].onScreen);
    EXPECT_EQ(records()[notch].rowRect.top, kTop);

    // A fine-grained wheel moves once a whole notch is turned.
    wheel(-60);
    EXPECT_EQ(doc.firstVisibleRow, notch);
    wheel(-60);
    EXPECT_EQ(doc.firstVisibleRow, 2 * notch);

    // Away from the user: back up, and not past the first row.
    for (int i = 0; i < 30; ++i) wheel(120);
    EXPECT_EQ(doc.firstVisibleRow, 0);
    // Not past the last row either: the range of the scroll bar.
    for (int i = 0; i < 30; ++i) wheel(-120);
    EXPECT_EQ(doc.firstVisibleRow, 39);
    paint();
    EXPECT_EQ(records()[39].rowRect.top, kTop);
}
