// Marks under the mouse, the view's context menus and the row display
// options, driven with real mouse events on the offscreen platform.
#include "nx/view/CNXView.h"
#include "nx/view/interaction.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/language/LanguageHolder.h>
#include <nx/language/LanguageTable.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Sink : nx::MessageSink {
    void post(int message, std::intptr_t, std::intptr_t) override { posted.push_back(message); }
    void invalidateView() override {}
    std::vector<int> posted;
};

// Counts the paints of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

// No capture yet: 2048 samples, centre 1024, 1 pixel per sample, so sample
// p is at x = 500 + p - 1024 in a 1000-pixel-wide viewport. M1 is at 904
// (x 380), M2 at 1144 (x 620).
struct Interaction : ::testing::Test {
    Interaction()
    {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "view-interaction-test";
            static char* argv[] = {name, nullptr};
            static QApplication* app = new QApplication(argc, argv);
            (void)app;
        }
        view = std::make_unique<CNXView>();
        view->resize(1000 + view->verticalScrollBar()->sizeHint().width(), 400);
        view->attach(doc, &sink);
        doc.addDefaultBus();
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        EXPECT_EQ(view->viewport()->width(), 1000);
        view->viewport()->installEventFilter(&counter);
    }
    QWidget* port() { return view->viewport(); }
    std::vector<MarkRecord>& marks() { return view->measure().marks(); }
    void drag(int fromX, int toX)
    {
        QTest::mousePress(port(), Qt::LeftButton, Qt::NoModifier, QPoint(fromX, 200));
        QTest::mouseMove(port(), QPoint((fromX + toX) / 2, 200));
        QTest::mouseMove(port(), QPoint(toX, 200));
        QTest::mouseRelease(port(), Qt::LeftButton, Qt::NoModifier, QPoint(toX, 200));
    }
    QMenu* rightClick(int x)
    {
        QTest::mouseClick(port(), Qt::RightButton, Qt::NoModifier, QPoint(x, 200));
        return view->contextMenu();
    }
    static std::vector<int> ids(QMenu* menu)
    {
        std::vector<int> out;
        for (QAction* a : menu->actions())
            out.push_back(a->isSeparator() ? 0 : a->menu() ? -1 : a->data().toInt());
        return out;
    }
    void choose(QMenu* menu, int id)
    {
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->data().toInt() == id) {
                ASSERT_TRUE(a->isEnabled()) << id;
                ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
                return;
            }
        FAIL() << "no item " << id;
    }
    int repaints()
    {
        QCoreApplication::processEvents();
        const int n = counter.paints;
        counter.paints = 0;
        return n;
    }

    CNXDoc doc;
    Sink sink;
    PaintCounter counter;
    std::unique_ptr<CNXView> view;
};

} // namespace

TEST_F(Interaction, ClickBetweenTwoCloseMarksTakesTheFirstAndDragsIt)
{
    marks()[1].position = 907; // 3 pixels right of M1
    drag(382, 432);
    EXPECT_EQ(view->hitMark(), 0);
    EXPECT_EQ(marks()[0].position, 954);
    EXPECT_EQ(marks()[1].position, 907);
    // No mark under the press: the drag pans instead and no mark moves.
    drag(100, 150);
    doc.runDisplayPass();
    EXPECT_EQ(doc.centreSample(), 1024u - 50u);
    EXPECT_EQ(marks()[0].position, 954);
}

TEST_F(Interaction, DraggedMarksStopAtTheEndsOfTheCapture)
{
    drag(380, 999);
    drag(999, 2000); // M1 now at x 999; carry it far right
    EXPECT_EQ(marks()[0].position, 2047);
    drag(620, -3000);
    EXPECT_EQ(marks()[1].position, 0);
}

TEST_F(Interaction, CursorShowsWhereAMarkCanBeTaken)
{
    QTest::mouseMove(port(), QPoint(621, 100));
    EXPECT_EQ(port()->cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseMove(port(), QPoint(700, 100));
    EXPECT_EQ(port()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(Interaction, HiddenMarksAreNotHit)
{
    using namespace nx::view::cmd;
    view->options().showMarks = false;
    // A press on M1's place pans; M1 stays.
    drag(380, 430);
    EXPECT_EQ(marks()[0].position, 904);
    EXPECT_EQ(view->hitMark(), -1);
    doc.runDisplayPass();
    EXPECT_EQ(doc.centreSample(), 1024u - 50u); // sample 904 is at x 430 now
    // A right click there opens the "Analyzer" menu, not the mark menu.
    QMenu* menu = rightClick(430);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(ids(menu).front(), ShowGrid);
    EXPECT_EQ(view->hitMark(), -1);
    menu->close();
    QTest::mouseMove(port(), QPoint(431, 100));
    EXPECT_EQ(port()->cursor().shape(), Qt::ArrowCursor);

    // Shown again, the same places take the marks.
    view->options().showMarks = true;
    QTest::mouseMove(port(), QPoint(429, 100));
    EXPECT_EQ(port()->cursor().shape(), Qt::SizeHorCursor);
    menu = rightClick(430);
    EXPECT_EQ(ids(menu), (std::vector<int>{NewMark, DeleteMark, MarkProperty}));
    EXPECT_EQ(view->hitMark(), 0);
    menu->close();
}

// Marks placed in a longer capture (a workspace of the last run) while the
// view still shows its 2048-sample start-up capture.
TEST_F(Interaction, MarksBeyondTheCaptureStayWhereTheyWerePlacedUntilMoved)
{
    using namespace nx::view::cmd;
    marks()[0].position = 51132;
    marks()[1].position = 51311;
    doc.queueDisplayCommand(EngineCommand::withPosition(nx::op::SetCentre, 2047));
    doc.runDisplayPass(); // the last sample, where both are drawn, at x 500
    port()->update();
    EXPECT_GT(repaints(), 0);
    const QImage shown = port()->grab().toImage();
    EXPECT_EQ(shown.pixel(500, 300) & 0xFFFFFFu, 0xFFFF00u); // M2 (yellow) over M1
    EXPECT_EQ(marks()[0].position, 51132);
    EXPECT_EQ(marks()[1].position, 51311);

    // Hit where they are drawn; a click and a right click move nothing.
    QTest::mouseMove(port(), QPoint(502, 100));
    EXPECT_EQ(port()->cursor().shape(), Qt::SizeHorCursor);
    QMenu* menu = rightClick(501);
    EXPECT_EQ(ids(menu), (std::vector<int>{NewMark, DeleteMark, MarkProperty}));
    EXPECT_EQ(view->hitMark(), 0);
    menu->close();
    drag(500, 500);
    EXPECT_EQ(marks()[0].position, 51132);
    // Scrolling to it centres the sample it is drawn on.
    doc.queueDisplayCommand(EngineCommand::withPosition(nx::op::SetCentre, 100));
    doc.runDisplayPass();
    view->OnCommand(ScrollToMarkFirst + 1);
    doc.runDisplayPass();
    EXPECT_EQ(doc.centreSample(), 2047u);
    EXPECT_EQ(marks()[1].position, 51311);

    // Dragged by the user, the mark takes the sample it is dragged to.
    drag(500, 450);
    EXPECT_EQ(marks()[0].position, 1997);
    EXPECT_EQ(marks()[1].position, 51311);
}

TEST_F(Interaction, AnalyzerMenuHasItsItemsAndOneGroupPerMarkKind)
{
    using namespace nx::view::cmd;
    QMenu* menu = rightClick(700);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(ids(menu), (std::vector<int>{ShowGrid, ShowMark, ShowTrigger, 0, -1, 0, NewMark, NewMeasurement, 0,
                                           10500, 10501, 0, 10001, 10002}));
    EXPECT_EQ(menu->actions()[9]->text(), QStringLiteral("Placed M1"));
    EXPECT_EQ(menu->actions()[13]->text(), QStringLiteral("Scroll to M2"));
    EXPECT_EQ(menu->actions()[4]->text(), QStringLiteral("Plug-in"));
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    menu->close();

    marks().clear();
    menu = rightClick(700);
    EXPECT_EQ(ids(menu), (std::vector<int>{ShowGrid, ShowMark, ShowTrigger, 0, -1, 0, NewMark, NewMeasurement}));
    menu->close();
}

namespace {
// A window that owns a language, as the main frame does.
struct LanguageWindow : QWidget, nx::language::LanguageHolder {
    const nx::language::LanguageTable& languageTable() const override { return table; }
    nx::language::LanguageTable table;
};
} // namespace

TEST_F(Interaction, ContextMenusTakeTheirTextsFromTheLanguageInUse)
{
    using namespace nx::view::cmd;
    LanguageWindow window;
    for (const auto& [key, text] : std::vector<std::pair<const char*, const char*>>{
             {"80104", "Raster anzeigen"}, {"80105", "Marken anzeigen"}, {"10028", "Erweiterungen"},
             {"80305", "Neue Marke"}, {"80306", "Neue Messung"}, {"10016", "Gesetzt"}, {"10017", "Springen zu"},
             {"10029", "Marke l\xC3\xB6schen"}, {"10030", "Markeneigenschaften"}, {"80106", "--"}})
        window.table.append(QString::fromLatin1(key), QString::fromUtf8(text));
    // The view goes back to the fixture before the window is destroyed.
    struct Unparent {
        CNXView* view;
        ~Unparent() { view->setParent(nullptr); }
    } unparent{view.get()};
    view->setParent(&window);
    view->move(0, 0);
    view->show();
    window.resize(view->size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const auto texts = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("--") : a->text());
        return out;
    };
    QMenu* menu = rightClick(700);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(texts(menu), (QStringList{"Raster anzeigen", "Marken anzeigen", "Show Trigger", "--", "Erweiterungen",
                                        "--", "Neue Marke", "Neue Messung", "--", "Gesetzt M1", "Gesetzt M2", "--",
                                        "Springen zu M1", "Springen zu M2"}));
    EXPECT_EQ(ids(menu), (std::vector<int>{ShowGrid, ShowMark, ShowTrigger, 0, -1, 0, NewMark, NewMeasurement, 0,
                                           10500, 10501, 0, 10001, 10002}));
    // The relabelled items still run their commands.
    choose(menu, 10500);
    EXPECT_EQ(marks()[0].position, 1224);

    menu = rightClick(622);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(texts(menu), (QStringList{"Neue Marke", QString::fromUtf8("Marke l\xC3\xB6schen"), "Markeneigenschaften"}));
    menu->close();

    // A language without the words of the mark items: "%s %s" of an empty text.
    window.table = nx::language::LanguageTable();
    window.table.append(QStringLiteral("80104"), QStringLiteral("Raster"));
    menu = rightClick(750);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Raster"));
    EXPECT_EQ(menu->actions()[6]->text(), QStringLiteral("New Mark"));
    EXPECT_EQ(menu->actions()[9]->text(), QStringLiteral(" M1"));
    menu->close();
}

TEST_F(Interaction, RightClickOnAMarkOpensTheMarkMenu)
{
    using namespace nx::view::cmd;
    QMenu* menu = rightClick(622);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(view->hitMark(), 1);
    EXPECT_EQ(ids(menu), (std::vector<int>{NewMark, DeleteMark, MarkProperty}));
    menu->close();
}

TEST_F(Interaction, PlacingM1LeftOfSampleZeroPutsItOnSampleZero)
{
    doc.queueDisplayCommand(EngineCommand::withPosition(nx::op::SetCentre, 0));
    doc.runDisplayPass(); // sample 0 now at x 500
    QMenu* menu = rightClick(100);
    choose(menu, 10500);
    EXPECT_EQ(marks()[0].position, 0);
    // Placed right of it: the sample under the click.
    menu = rightClick(650);
    choose(menu, 10501);
    EXPECT_EQ(marks()[1].position, 150);
}

TEST_F(Interaction, RowOptionsActOnTheSelectedRecordOnly)
{
    using namespace nx::view::cmd;
    repaints();
    // Nothing selected: nothing happens, the order items are greyed.
    doc.selectedRecord = -1;
    EXPECT_TRUE(view->OnCommand(FormatBinary));
    EXPECT_FALSE(view->commandEnabled(OrderMsbOnTop));
    EXPECT_FALSE(view->commandEnabled(OrderLsbOnTop));
    EXPECT_TRUE(view->commandEnabled(FormatBinary));
    EXPECT_EQ(doc.lockDisplayData().displayedBuses().records()[0].displayFormat, 2);

    doc.selectedRecord = 0;
    // Hex on a Hex record: nothing, not even a repaint.
    EXPECT_TRUE(view->commandChecked(FormatHex));
    view->OnCommand(FormatHex);
    EXPECT_EQ(repaints(), 0);
    view->OnCommand(FormatBinary);
    EXPECT_GT(repaints(), 0);
    EXPECT_EQ(doc.lockDisplayData().displayedBuses().records()[0].displayFormat, 0);
    EXPECT_TRUE(sink.posted.empty());
    // Style and MSB-on-top change the pane's rows: 1126.
    view->OnCommand(StyleAnalog);
    EXPECT_EQ(sink.posted, std::vector<int>{1126});
    EXPECT_TRUE(view->commandEnabled(OrderMsbOnTop));
    view->OnCommand(OrderMsbOnTop);
    EXPECT_EQ(sink.posted.size(), 2u);
    view->OnCommand(OrderLsbOnTop);
    EXPECT_EQ(sink.posted.size(), 2u);

    // A cancelled colour dialog changes nothing; a new colour repaints both.
    const std::uint32_t before = doc.lockDisplayData().displayedBuses().records()[0].color;
    view->setColorAsker([](std::uint32_t) { return std::optional<std::uint32_t>(); });
    view->OnCommand(DisplayColor);
    EXPECT_EQ(doc.lockDisplayData().displayedBuses().records()[0].color, before);
    view->setColorAsker([](std::uint32_t) { return std::optional<std::uint32_t>(0x00123456); });
    view->OnCommand(DisplayColor);
    EXPECT_EQ(doc.lockDisplayData().displayedBuses().records()[0].color, 0x00123456u);
    EXPECT_EQ(sink.posted.size(), 3u);
}

// While M1 is dragged the view shows beside it its time from the trigger
// (sample 1024) and, to M2, the difference and its frequency; the box goes
// when the button comes up.
TEST_F(Interaction, DraggedMarkShowsItsTimesBesideIt)
{
    const QImage before = port()->grab().toImage();
    QTest::mousePress(port(), Qt::LeftButton, Qt::NoModifier, QPoint(380, 200));
    QTest::mouseMove(port(), QPoint(405, 200));
    QTest::mouseMove(port(), QPoint(430, 200));
    EXPECT_EQ(marks()[0].position, 954);
    EXPECT_EQ(view->markReadout(), (std::vector<std::u16string>{u"M1  -35.00us from trigger", u"Δt M2 = -95.00us",
                                                                 u"1/Δt = 10.53KHz"}));
    // The box stands right of the mark's line, below the ruler.
    const QImage dragging = port()->grab().toImage();
    const int top = view->areas().wave.top + 4;
    EXPECT_EQ(dragging.pixel(440, top + 2) | 0xFF000000u, 0xFFFFFFE1u);
    EXPECT_NE(before.pixel(440, top + 2), dragging.pixel(440, top + 2));
    QTest::mouseRelease(port(), Qt::LeftButton, Qt::NoModifier, QPoint(430, 200));
    EXPECT_TRUE(view->markReadout().empty());
    EXPECT_NE(port()->grab().toImage().pixel(440, top + 2) | 0xFF000000u, 0xFFFFFFE1u);

    // Near the right edge the box turns to the left of the line.
    QTest::mousePress(port(), Qt::LeftButton, Qt::NoModifier, QPoint(620, 200));
    QTest::mouseMove(port(), QPoint(990, 200));
    const QImage right = port()->grab().toImage();
    EXPECT_EQ(right.pixel(980, top + 2) | 0xFF000000u, 0xFFFFFFE1u);
    EXPECT_EQ(view->markReadout().front(), u"M2  +245.00us from trigger");
    QTest::mouseRelease(port(), Qt::LeftButton, Qt::NoModifier, QPoint(990, 200));
}

TEST(MarkDrag, PositionFollowsTheMouseInWholeSamples)
{
    using nx::view::dragMarkPosition;
    struct Case {
        std::uint32_t at;
        int pressX, x;
        double zoom;
        std::uint32_t count, expect;
    } cases[] = {
        {100, 50, 60, 1.0, 2048, 110},  {100, 50, 60, 0.1, 2048, 200}, {100, 50, 55, 2.0, 2048, 102},
        {100, 50, 40, 4.0, 2048, 98},   {100, 50, -10000, 1.0, 2048, 0}, {100, 50, 90000, 1.0, 2048, 2047},
        {5, 0, 0, 1.0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dragMarkPosition(c.at, c.pressX, c.x, c.zoom, c.count), c.expect) << c.at << " " << c.x;
}
