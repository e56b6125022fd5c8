// Python decoders in the window: the question a set-up naming a script not
// added here asks, and the Plug-in Manager's "Add Python decoder...", driven
// with real mouse and key events on the offscreen platform.
#include <nx/decoders/CPacketPane.h>
#include <nx/decoders/DecoderSettings.h>
#include <nx/decoders/LongDecodeIndicator.h>
#include <nx/decoders/PacketDecoder.h>
#include <nx/decoders/PacketModel.h>
#include <nx/decoders/ProtocolBandPainter.h>
#include <nx/decoders/ProtocolBands.h>
#include <nx/language/LanguageHolder.h>
#include <nx/language/LanguageReader.h>
#include <nx/protocols/decode_watch.h>
#include <nx/dialogs/decoders/CDlgPlugInManager.h>
#include <nx/protocols/instance.h>
#include <nx/script/ScriptDecoders.h>
#include <nx/script/ScriptTrust.h>

#include <QAbstractButton>
#include <QLabel>

#include <QApplication>
#include <QElapsedTimer>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>

namespace {

using nx::decoders::ProtocolDecoderSetting;

class ScriptWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // The user's settings of this test only.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.filePath(QStringLiteral("settings")));
        QSettings().clear();
        nx::script::runTrustedScriptsOnly();
    }
    // Runs after each test body and before the fixture is destroyed, so `dir_` and the settings
    // file inside it still exist while the trust is reset.
    void TearDown() override { nx::script::setScriptTrust(nullptr); }

    // Creates or overwrites `name` in the test's temporary directory and returns its full path,
    // the form the `file=` part of a script spec takes. Writing the same name again replaces the
    // content, which the tests use to change a script after it was trusted or loaded. Binary mode
    // keeps each "\n" as a single byte.
    std::string write(const char* name, const std::string& content)
    {
        const std::string path = dir_.filePath(QString::fromLatin1(name)).toStdString();
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before `write` returns.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        return path;
    }

    // Removed with its contents when the fixture is destroyed, which takes each test's scripts and
    // settings with it.
    QTemporaryDir dir_;
};

// Answers the next question box with the button of `answer`; counts the boxes.
void answerNext(QMessageBox::StandardButton answer, int& asked)
{
    // A zero-delay timer fires only once the event loop runs, which here is the loop of the
    // question box opened by the next call. That is why it is queued before the call and not
    // after. A failed ASSERT returns only from this lambda, so `asked` stays unchanged and the
    // caller's count check fails instead. `asked` is captured by reference, so the caller's int
    // must outlive the box.
    QTimer::singleShot(0, [answer, &asked] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        ++asked;
        QTest::mouseClick(box->button(answer), Qt::LeftButton);
    });
}

TEST_F(ScriptWindow, ASetUpNamingAScriptNotAddedHereAsksFirst)
{
    const char* code = "class Decoder:\n    def decode(self, f): pass\n";
    const std::string path = write("stranger.py", code);
    const std::string spec = "script:file=" + path + ",on=UART";
    // `set` holds one UART and the script that reads it. The question must concern entry 1 only.
    std::vector<ProtocolDecoderSetting> set = {{"uart:rx=A0,baud=9600"}, {spec}};
    std::string error;
    // Not on the list: refused while nobody said yes.
    EXPECT_FALSE(nx::protocols::parseInstance(spec, error));
    EXPECT_NE(error.find("not added on this machine"), std::string::npos) << error;

    QWidget window;
    int asked = 0;
    // In this test, No makes `askAboutScripts` return 1 and switch the entry off, while Yes
    // returns 0 and leaves it on.
    answerNext(QMessageBox::No, asked);
    EXPECT_EQ(nx::script::askAboutScripts(&window, set), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(set[1].enabled); // switched off, its settings kept
    EXPECT_EQ(set[1].spec, spec);
    EXPECT_TRUE(set[0].enabled);
    EXPECT_FALSE(nx::protocols::parseInstance(spec, error));

    // Switched back on before the second question, so the check can show that Yes leaves it
    // enabled.
    set[1].enabled = true;
    answerNext(QMessageBox::Yes, asked);
    EXPECT_EQ(nx::script::askAboutScripts(&window, set), 0);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(set[1].enabled);
    EXPECT_TRUE(nx::protocols::parseInstance(spec, error)) << error;

    // Once accepted, the same file asks no more; a changed one asks again.
    EXPECT_EQ(nx::script::askAboutScripts(&window, set), 0);
    // No answer was queued, so a second box would have waited with nobody to close it. The
    // unchanged count shows that the accepted file was not asked about again.
    EXPECT_EQ(asked, 2);
    // Same path, one more line: the changed content is enough to bring the question back.
    write("stranger.py", std::string(code) + "# changed\n");
    answerNext(QMessageBox::No, asked);
    EXPECT_EQ(nx::script::askAboutScripts(&window, set), 1);
    EXPECT_EQ(asked, 3);
}

TEST_F(ScriptWindow, AddPythonDecoderPicksAFileAndOpensItsSettings)
{
    const std::string path = write("sensor.py", "class Decoder:\n"
                                                "    name = 'Sensor'\n"
                                                "    settings = {'address': 72, 'gain': 1.5}\n"
                                                "    def __init__(self, settings): pass\n"
                                                "    def decode(self, f): pass\n");
    nx::decoders::DecoderSettings settings;
    settings.protocols = {{"uart:rx=A2,baud=115200,name=UART"}};
    CDlgPlugInManager manager(settings, nullptr);
    // The chooser stands in for the file dialog and hands back `path` at once.
    manager.setScriptChooser([&] { return QString::fromStdString(path); });
    manager.show();
    bool edited = false;
    // Runs inside the modal settings dialog that the Add button opens. Its fields are found by
    // object name: "file", one per key of the script's `settings` dictionary ("address", "gain"),
    // and "name".
    QTimer::singleShot(0, [&] {
        QWidget* dlg = QApplication::activeModalWidget();
        ASSERT_NE(dlg, nullptr);
        auto* file = dlg->findChild<QLineEdit*>(QStringLiteral("file"));
        auto* address = dlg->findChild<QLineEdit*>(QStringLiteral("address"));
        auto* gain = dlg->findChild<QLineEdit*>(QStringLiteral("gain"));
        ASSERT_TRUE(file && address && gain);
        EXPECT_EQ(file->text().toStdString(), path);
        EXPECT_EQ(address->text(), QStringLiteral("72"));
        EXPECT_EQ(dlg->findChild<QLineEdit*>(QStringLiteral("name"))->text(), QStringLiteral("Sensor"));
        gain->setFocus();
        // Ctrl+A selects the "1.5" already in the field, so the typed text replaces it and does
        // not append to it.
        QTest::keyClick(gain, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(gain, QStringLiteral("2.25"));
        // Set before OK is clicked, so the ASSERT after the click shows the dialog really
        // appeared.
        edited = true;
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("OK")) {
                QTest::mouseClick(b, Qt::LeftButton);
                break;
            }
    });
    QTest::mouseClick(manager.addScriptButton(), Qt::LeftButton);
    ASSERT_TRUE(edited);
    // With one decoder set up, the manager shows four rows, so three rows come before the decoder
    // rows. The added script is therefore the fifth row, at index 4.
    ASSERT_EQ(manager.list()->count(), 5);
    EXPECT_EQ(manager.list()->item(4)->text(), QStringLiteral("Sensor (Sensor)"));
    // OK writes the manager's rows back into `settings.protocols`. Nothing is stored there before
    // that.
    for (QPushButton* b : manager.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("OK"))
            QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_EQ(settings.protocols.size(), 2u);
    // The spec keeps the script's keys in the order they are declared: "on" takes the existing
    // decoder's name, "address" keeps its default of 72, "gain" takes the typed 2.25, and "name"
    // comes last.
    EXPECT_EQ(settings.protocols[1].spec, "script:file=" + path + ",on=UART,address=72,gain=2.25,name=Sensor");
    // Added by this user here: it runs without asking.
    std::string error;
    EXPECT_TRUE(nx::protocols::parseInstance(settings.protocols[1].spec, error)) << error;
    int asked = 0;
    // No answer is queued here, so the call returning 0 without blocking shows that no box was
    // opened.
    EXPECT_EQ(nx::script::askAboutScripts(&manager, settings.protocols), 0);
    EXPECT_EQ(asked, 0);
}

// Clicks a row of the manager's list and, with `toggle`, presses Space on it.
void clickRow(QListWidget* list, int row, bool toggle)
{
    const QRect r = list->visualItemRect(list->item(row));
    // The click lands 4 px inside the row's right edge and selects the row. Space then toggles the
    // check state of the current row when `toggle` is set.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 4, r.center().y()));
    if (toggle)
        QTest::keyClick(list->viewport(), Qt::Key_Space);
}

QPushButton* buttonOf(QWidget* w, const char* text)
{
    // Searches all descendants and returns the first push button whose text matches exactly, or
    // nullptr if none does.
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == QLatin1String(text))
            return b;
    return nullptr;
}

// The generated dialog offers to read from switched-on decoders listed
// before the script, and the one it reads now even when that is off.
TEST_F(ScriptWindow, FramesOfOffersSwitchedOnDecodersAndTheCurrentOne)
{
    const std::string code = "class Decoder:\n    def decode(self, f): pass\n";
    const std::string path = write("lower.py", code);
    nx::script::trust(path, code);
    struct Case {
        const char* on;       // the script's lower decoder
        bool switchOffUart3;  // UART3 switched off in the manager first
        QStringList offered;
    };
    // The third case reads from UART2, which is switched off in its set-up and still offered
    // because it is the current choice. The second case switches UART3 off in the manager itself,
    // so the list follows the rows' check states and not only the saved settings.
    const Case cases[] = {
        {"UART", false, {QStringLiteral("UART"), QStringLiteral("UART3")}},
        {"UART", true, {QStringLiteral("UART")}},
        {"UART2", false, {QStringLiteral("UART"), QStringLiteral("UART2"), QStringLiteral("UART3")}},
        {"UART3", true, {QStringLiteral("UART"), QStringLiteral("UART3")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.on);
        nx::decoders::DecoderSettings settings;
        // UART2 gets `false` where the script entries elsewhere get `true`, so it starts switched
        // off. The rows run from 3 to 6: UART, UART2, UART3 and Mine.
        settings.protocols = {{"uart:rx=A2,baud=9600,name=UART"},
                              {"uart:rx=A3,baud=9600,name=UART2", 0x0000FF00, false},
                              {"uart:rx=A4,baud=9600,name=UART3"},
                              {"script:file=" + path + ",on=" + c.on + ",name=Mine"}};
        CDlgPlugInManager manager(settings, nullptr);
        manager.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&manager));
        if (c.switchOffUart3) {
            // Row 5 is UART3, per the row layout above.
            clickRow(manager.list(), 5, true);
            ASSERT_EQ(manager.list()->item(5)->checkState(), Qt::Unchecked);
        }
        // Selects the script's row, so Edit opens its generated dialog.
        clickRow(manager.list(), 6, false);
        QStringList offered;
        QString chosen;
        bool opened = false;
        // Reads every entry of the "on" combo box and the one selected, then cancels so nothing
        // changes.
        QTimer::singleShot(0, [&] {
            QWidget* dlg = QApplication::activeModalWidget();
            ASSERT_NE(dlg, nullptr);
            auto* lower = dlg->findChild<QComboBox*>(QStringLiteral("on"));
            ASSERT_NE(lower, nullptr);
            opened = true;
            for (int i = 0; i < lower->count(); ++i)
                offered << lower->itemText(i);
            chosen = lower->currentText();
            QTest::mouseClick(buttonOf(dlg, "Cancel"), Qt::LeftButton);
        });
        QTest::mouseClick(buttonOf(&manager, "Edit"), Qt::LeftButton);
        ASSERT_TRUE(opened);
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(chosen, QString::fromLatin1(c.on));
    }
}

// A capture whose line A0 rises `edges` times: as many frames of a
// parallel decoder clocked by it.
CaptureRecord edgesCapture(std::uint32_t edges)
{
    // Words alternate 0 and 1, so bit 0 rises once per pair. For edges = 3 the words are
    // 0,1,0,1,0,1: six samples with three rising edges. The size is computed in std::size_t before
    // the allocation.
    auto words = std::make_shared<std::uint32_t[]>(2 * std::size_t{edges});
    for (std::uint32_t i = 0; i < 2 * edges; ++i)
        words[i] = i % 2;
    CaptureRecord c;
    c.valid = 1;
    c.samples = words;
    c.sampleCount = 2 * edges;
    c.triggerSample = 0;
    return c;
}

// The results a packet decoder hands over, from its worker.
struct Results {
    std::mutex lock;
    std::vector<nx::decoders::PacketResult> got;
    std::size_t count()
    {
        const std::lock_guard hold(lock);
        return got.size();
    }
    // Returns a copy of the latest result. The callers check `count()` first, so `got` is never
    // empty here.
    nx::decoders::PacketResult last()
    {
        const std::lock_guard hold(lock);
        return got.back();
    }
};

// Counts pixels of colour `c` in the half-open rectangle: x runs from left up to right and y from
// top up to bottom. The 300×20 row below therefore holds at most 6000.
int pixels(const nx::Surface& s, nx::ColorRef c, const nx::Rect& r)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += s.pixel(x, y) == c;
    return n;
}

// A deep capture's script band is decoded off the paint: progress repaints
// it while the script runs, the status bar's indicator names it with its
// progress, and once the user clicks its Cancel the band says so in the
// colour of trouble.
TEST_F(ScriptWindow, AStoppedScriptBandSaysSo)
{
    const std::string code = "import time\n"
                             "class Decoder:\n"
                             "    name = 'Slow'\n"
                             "    def decode(self, f):\n"
                             "        time.sleep(0.0001)\n";
    const std::string path = write("slowband.py", code);
    nx::script::trust(path, code);
    nx::decoders::DecoderSettings settings;
    settings.protocols = {{"parallel:clk=A0,data=A1,name=PAR"},
                          {"script:file=" + path + ",on=PAR,name=Slow", 0x00FF00FF, true}};
    // Atomic because the repaint callback and the QTRY poll on the main thread may run on
    // different threads.
    std::atomic<int> repaints{0};
    nx::decoders::ProtocolBands bands(settings, [&] { ++repaints; });
    // Twice the edge count in samples: kInlineBandSamples + 200000, which is more than the inline
    // limit, so the band is decoded in the background and not inside `draw`.
    const CaptureRecord c = edgesCapture(nx::decoders::kInlineBandSamples / 2 + 100000);
    const nx::Rect row{0, 0, 300, 20};
    nx::view::RowData data;
    data.words = c.samples.get();
    data.count = c.sampleCount;
    data.centre = 1000;
    data.capture = &c;
    nx::Surface s(300, 20);
    s.fillRect(row, 0);
    // The first draw only starts the background decode. No trouble colour appears yet, and
    // `preparing()` reports the work in flight.
    bands.draw(s, row, 1, data);
    EXPECT_TRUE(bands.preparing());
    EXPECT_EQ(pixels(s, nx::decoders::kBandTroubleColor, row), 0);
    QWidget bar;
    // Owned by `bar` through its parent, so it is deleted along with it.
    auto* indicator = new nx::decoders::LongDecodeIndicator(&bar);
    bar.resize(400, 40);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // 600000 frames of 0.1 ms or more: a minute unless stopped.
    QTRY_VERIFY_WITH_TIMEOUT(repaints.load() >= 1 && indicator->isVisible(), 10000);
    EXPECT_TRUE(indicator->label()->text().startsWith(QStringLiteral("Decoding Slow... ")))
        << indicator->label()->text().toStdString();
    EXPECT_TRUE(bands.preparing());
    QTest::mouseClick(indicator->cancelButton(), Qt::LeftButton);
    // Waits for the worker to stop, so `preparing()` and the next draw see the final state.
    bands.waitIdle();
    EXPECT_FALSE(bands.preparing());
    QTRY_VERIFY_WITH_TIMEOUT(!indicator->isVisible(), 2000);
    s.fillRect(row, 0);
    // The redraw after the stop paints the band in the trouble colour.
    bands.draw(s, row, 1, data);
    EXPECT_GT(pixels(s, nx::decoders::kBandTroubleColor, row), 0);
    EXPECT_FALSE(bands.preparing()); // what was found stays until the capture or set-up changes
}

// A script decode in flight shows its progress in the packet pane; the
// pane's Cancel stops it, and the table says the decoder was cancelled.
TEST_F(ScriptWindow, TheUserCancelsAScriptDecodeFromThePacketPane)
{
    const std::string code = "import time\n"
                             "class Decoder:\n"
                             "    name = 'Slow'\n"
                             "    def decode(self, f):\n"
                             "        time.sleep(0.0002)\n"
                             "        return {'start': f.start, 'end': f.end, 'kind': 'x'}\n";
    const std::string path = write("slow.py", code);
    nx::script::trust(path, code);
    nx::decoders::DecoderSettings settings;
    settings.protocols = {{"parallel:clk=A0,data=A1,name=PAR"}, {"script:file=" + path + ",on=PAR,name=Slow"}};

    nx::decoders::CPacketPane pane;
    pane.resize(900, 300);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    // Results arrive on the decoder's worker. The queued call moves each result onto the pane's
    // thread before `showResult` touches any widgets.
    nx::decoders::PacketDecoder decoder([&pane](nx::decoders::PacketResult r) {
        QMetaObject::invokeMethod(&pane, [&pane, r = std::move(r)] { pane.showResult(r); }, Qt::QueuedConnection);
    });
    // 200000 frames of 0.2 ms each: 40 s unless stopped.
    ASSERT_TRUE(decoder.follow(edgesCapture(200000), settings));
    pane.showDecoding();
    // QTRY keeps the event loop running, which lets the queued results and progress reach the
    // pane.
    QTRY_VERIFY_WITH_TIMEOUT(pane.cancelButton()->isVisible(), 5000);
    EXPECT_TRUE(pane.statusText().startsWith(QStringLiteral("Decoding Slow... "))) << pane.statusText().toStdString();
    EXPECT_TRUE(pane.statusText().endsWith(QStringLiteral(" %"))) << pane.statusText().toStdString();

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(pane.cancelButton(), Qt::LeftButton);
    // Disabled as soon as it is clicked, before the worker has actually stopped.
    EXPECT_FALSE(pane.cancelButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!pane.statusText().startsWith(QStringLiteral("Decoding")), 5000);
    // Well under the 40 s a full decode would take, which shows the cancel cut the decode short.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_NE(pane.statusText().indexOf(QStringLiteral("Slow: cancelled")), -1) << pane.statusText().toStdString();
    EXPECT_FALSE(pane.cancelButton()->isVisible());
    // The lower decoder's frames are all there, with the rows the script made before it stopped.
    EXPECT_GT(pane.model()->frameCount(), 199990);
    EXPECT_LT(pane.model()->frameCount(), 390000);

    // A Cancel stops the decodes in flight only: the next one runs to its end.
    const std::string quick = "class Decoder:\n    name = 'Slow'\n    def decode(self, f): pass\n";
    // The new content is written, trusted, and then reloaded with `loadScript`, so the next decode
    // uses the quick version.
    write("slow.py", quick);
    nx::script::trust(path, quick);
    std::string error;
    ASSERT_TRUE(nx::script::loadScript(path, true, error)) << error;
    // A different capture, so `follow` has new work and returns true.
    ASSERT_TRUE(decoder.follow(edgesCapture(20000), settings));
    pane.showDecoding();
    QTRY_VERIFY_WITH_TIMEOUT(!pane.statusText().startsWith(QStringLiteral("Decoding")), 5000);
    // A run that finishes reports its frame count and not "cancelled".
    EXPECT_TRUE(pane.statusText().endsWith(QStringLiteral(" frames"))) << pane.statusText().toStdString();
    EXPECT_EQ(pane.statusText().indexOf(QStringLiteral("cancelled")), -1);
}

// "Reload" reads the changed script, and the shown capture is decoded
// again with it: the same capture and set-up no longer count as decoded.
TEST_F(ScriptWindow, ReloadDecodesTheShownCaptureAgain)
{
    const std::string before = "class Decoder:\n    name = 'Mine'\n    def decode(self, f): pass\n";
    const std::string path = write("mine.py", before);
    nx::script::trust(path, before);
    nx::decoders::DecoderSettings settings;
    settings.protocols = {{"parallel:clk=A0,data=A1,name=PAR"}, {"script:file=" + path + ",on=PAR,name=Mine"}};
    const CaptureRecord capture = edgesCapture(100);
    Results results;
    nx::decoders::PacketDecoder decoder([&results](nx::decoders::PacketResult r) {
        const std::lock_guard hold(results.lock);
        results.got.push_back(std::move(r));
    });
    ASSERT_TRUE(decoder.follow(capture, settings));
    // Blocks until the worker has delivered its result to `results`.
    decoder.waitIdle();
    ASSERT_EQ(results.count(), 1u);
    EXPECT_TRUE(results.last().problems.empty());
    // The same capture with the same settings gives `follow` nothing to do, and it returns false.
    EXPECT_FALSE(decoder.follow(capture, settings)); // nothing changed: nothing to do

    // The second version raises on every frame, so each decode with it reports a problem.
    write("mine.py", "class Decoder:\n    name = 'Mine'\n    def decode(self, f):\n"
                     "        raise ValueError('second version')\n");
    CDlgPlugInManager manager(settings, nullptr);
    manager.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&manager));
    // Row 4 is the script: three leading rows, then PAR at row 3.
    clickRow(manager.list(), 4, false);
    auto* reload = manager.findChild<QPushButton*>(QStringLiteral("1247")); // named by its language key
    ASSERT_NE(reload, nullptr);
    QTest::mouseClick(reload, Qt::LeftButton);
    // OK writes the set-up back into `settings`. Its specs are the same as before.
    QTest::mouseClick(buttonOf(&manager, "OK"), Qt::LeftButton);

    // The specs have not changed, yet `follow` has work again: Reload made the same capture and
    // set-up count as not yet decoded.
    ASSERT_TRUE(decoder.follow(capture, settings));
    decoder.waitIdle();
    ASSERT_EQ(results.count(), 2u);
    const auto problems = results.last().problems;
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("second version"), std::string::npos) << problems[0];
    // Once decoded with the reloaded script, an unchanged capture and set-up count as done again.
    EXPECT_FALSE(decoder.follow(capture, settings));
}

// A window owning a language, as the main frame does.
class LanguageWindow : public QWidget, public nx::language::LanguageHolder {
public:
    // Supplies its table to any dialog given this window, through the LanguageHolder interface.
    explicit LanguageWindow(nx::language::LanguageTable table) : table_(std::move(table)) {}
    const nx::language::LanguageTable& languageTable() const override { return table_; }

private:
    nx::language::LanguageTable table_;
};

// The Python decoders' buttons and the trust question read the window's
// language: the German file's texts, or the built-in English ones.
TEST_F(ScriptWindow, PythonDecoderTextsFollowTheLanguage)
{
    const nx::language::LanguageTable german = nx::language::parseLanguage(
        nx::language::readLanguageFile(QStringLiteral(NX_LANGUAGE_DIR "/Deutsch.lug")));
    ASSERT_FALSE(german.isEmpty());
    const char* code = "class Decoder:\n    def decode(self, f): pass\n";
    const std::string path = write("asked.py", code);
    struct Case {
        nx::language::LanguageTable table;
        QString add, reload, title, text;
    };
    const QString file = QString::fromStdString(path);
    // The German table comes from the language file. The empty table `{}` falls back to the
    // built-in English texts. Both question texts embed the script's full path on a line of its
    // own.
    const Case cases[] = {
        {german, QString::fromUtf8("Python-Decoder hinzufügen..."), QStringLiteral("Neu laden"),
         QStringLiteral("Python-Decoder"),
         QString::fromUtf8("Diese Einstellung führt den Python-Decoder aus\n") + file +
             QString::fromUtf8("\nder auf diesem Rechner nicht hinzugefügt wurde oder sich seitdem geändert hat. "
                               "Ein Skript ist ein Programm, das mit Ihren Rechten läuft: Führen Sie es nur aus, "
                               "wenn Sie ihm vertrauen.\n\nAusführen?")},
        {{}, QStringLiteral("Add Python decoder..."), QStringLiteral("Reload"), QStringLiteral("Python decoder"),
         QStringLiteral("This set-up runs the Python decoder\n") + file +
             QStringLiteral("\nwhich was not added on this machine, or has changed since it was. A script is a "
                            "program that runs with your rights: run it only if you trust it.\n\nRun it?")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.add.toStdString());
        LanguageWindow window(c.table);
        nx::decoders::DecoderSettings settings;
        // The third argument gives the manager `window`, and through it the case's language table.
        CDlgPlugInManager manager(settings, nullptr, &window);
        EXPECT_EQ(manager.addScriptButton()->text(), c.add);
        auto* reload = manager.findChild<QPushButton*>(QStringLiteral("1247")); // named by its language key
        ASSERT_NE(reload, nullptr);
        EXPECT_EQ(reload->text(), c.reload);

        std::vector<ProtocolDecoderSetting> set = {{"uart:rx=A0,baud=9600"},
                                                   {"script:file=" + path + ",on=UART"}};
        QString title, text;
        // Records the question box's title and text, then answers No, which makes the call below
        // return 1.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
        });
        EXPECT_EQ(nx::script::askAboutScripts(&window, set), 1);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(text, c.text);
    }
}

// A script that does not load is named with its line, and nothing is added.
TEST_F(ScriptWindow, AScriptThatDoesNotLoadIsReported)
{
    const std::string path = write("broken.py", "class Decoder(:\n");
    nx::decoders::DecoderSettings settings;
    settings.protocols = {{"uart:rx=A2,baud=115200,name=UART"}};
    CDlgPlugInManager manager(settings, nullptr);
    manager.setScriptChooser([&] { return QString::fromStdString(path); });
    manager.show();
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = box->text();
        // Escape closes the error box, so the click below returns.
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QTest::mouseClick(manager.addScriptButton(), Qt::LeftButton);
    // The message starts with the script's path and the line the error is on.
    EXPECT_TRUE(shown.startsWith(QString::fromStdString(path + ":1: SyntaxError"))) << shown.toStdString();
    // Four rows, the same as before the click: three leading rows and UART, with no script row
    // added.
    EXPECT_EQ(manager.list()->count(), 4);
}

} // namespace

int main(int argc, char** argv)
{
    // Uses the offscreen platform unless QT_QPA_PLATFORM is already set, so the variable can pick
    // another platform to show the windows.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The QApplication is created before any test, because every test builds widgets and runs its
    // event loop.
    QApplication app(argc, argv);
    // The default QSettings constructor used by the fixture takes this organization name. The file
    // it opens lies under the per-test path set in SetUp.
    QCoreApplication::setOrganizationName(QStringLiteral("nx-script-window-test"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
