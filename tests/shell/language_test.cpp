// Languages in the shell: the main menu relabelled by positional keys, dialogs
// relabelled by control id, and the Language submenu choosing the German file
// shipped beside the program, kept across a restart.
#include "command_ids.h"
#include "control_window.h"
#include "document_window.h"
#include "language_menu.h"
#include "main_frame.h"
#include "menu_tree.h"

#include <nx/language/BuiltinLanguage.h>
#include <nx/language/LanguageManager.h>
#include <nx/language/LanguageReader.h>
#include <nx/language/TranslateDialog.h>
#include <nx/sim/simulated_backend.h>
#include <nx/driver.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionMenuItem>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace nx::shell;
using nx::language::LanguageTable;

namespace {

// Set by main before any test runs, to a temporary folder that main owns until the tests end;
// every path to lan.set in this file is built below it.
QTemporaryDir* dataHome = nullptr; // the per-user data folder of this run

// Keys are read as Latin-1 and texts as UTF-8, so escaped bytes such as "\xC3\xB6" become umlauts.
// Pairs are appended in the given order and duplicates are kept, which lets the tests check which
// of two lines for one key is used.
LanguageTable table(std::initializer_list<std::pair<const char*, const char*>> lines)
{
    LanguageTable t;
    for (const auto& [k, v] : lines)
        t.append(QString::fromLatin1(k), QString::fromUtf8(v));
    return t;
}

// An empty array means the file could not be opened, so a missing file fails any four-byte
// comparison instead of passing by accident.
QByteArray lanSet()
{
    QFile f(dataHome->path() + QStringLiteral("/Velmora7316L/lan.set"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Exposes QMenu's protected initStyleOption so a test can read the text the style is given for an
// action.
struct ProbeMenu : QMenu {
    using QMenu::initStyleOption;
};

// Polls every 20 ms, letting Qt handle events through qWait, until pred holds or ms milliseconds
// pass. pred is evaluated once more at the end, so a condition that turns true during the last
// wait still counts.
template <typename Pred>
bool waitFor(Pred pred, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        QTest::qWait(20);
    return pred();
}

// Chooses an item of Help > Language with the mouse, as a user does.
void chooseLanguage(CMainFrame& f, int id)
{
    // Fixed positions are used: the fifth top-level menu and its fourth item. Moving either in the
    // menu tree breaks every test that calls this helper.
    QAction* helpItem = f.menuBar()->actions().at(4);
    QMenu* help = helpItem->menu();
    QAction* languageItem = help->actions().at(3);
    QMenu* languages = languageItem->menu();
    QAction* choice = f.action(id);
    ASSERT_NE(choice, nullptr);
    // Each click opens the next popup, and each wait lets it become visible before the next click
    // uses its action geometry.
    QTest::mouseClick(f.menuBar(), Qt::LeftButton, {}, f.menuBar()->actionGeometry(helpItem).center());
    ASSERT_TRUE(waitFor([&] { return help->isVisible(); }));
    QTest::mouseClick(help, Qt::LeftButton, {}, help->actionGeometry(languageItem).center());
    ASSERT_TRUE(waitFor([&] { return languages->isVisible(); }));
    QTest::mouseClick(languages, Qt::LeftButton, {}, languages->actionGeometry(choice).center());
    // The Help menu closing is taken as the sign that the choice went through and the whole popup
    // chain was dismissed.
    ASSERT_TRUE(waitFor([&] { return !help->isVisible(); }));
}

QString controlText(CDlgCtrl* c, const char* id)
{
    QWidget* w = c->findChild<QWidget*>(QString::fromLatin1(id));
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    return QStringLiteral("<none>");
}

// A small dialog of the kinds of controls the program's dialogs hold.
struct SmallDialog {
    // Object names hold the numeric control ids that the translator looks up, and the dialog's own
    // name keys its title. The name 1110 is matched in the tests only by the key "01110x", and
    // "x1108" is not a number, so these two controls exercise how keys and names are parsed.
    explicit SmallDialog(QWidget* parent = nullptr) : dialog(parent)
    {
        dialog.setObjectName(QStringLiteral("334"));
        dialog.setWindowTitle(QStringLiteral("Mark"));
        auto* layout = new QVBoxLayout(&dialog);
        name = new QLabel(QStringLiteral("Name"), &dialog);
        name->setObjectName(QStringLiteral("1108"));
        group = new QGroupBox(QStringLiteral("Position"), &dialog);
        group->setObjectName(QStringLiteral("1112"));
        auto* inner = new QVBoxLayout(group);
        radio = new QRadioButton(QStringLiteral("Center the window"), group);
        radio->setObjectName(QStringLiteral("1093"));
        inner->addWidget(radio);
        check = new QCheckBox(QStringLiteral("Single"), &dialog);
        check->setObjectName(QStringLiteral("1101"));
        add = new QPushButton(QStringLiteral("Add"), &dialog);
        add->setObjectName(QStringLiteral("3"));
        unkeyed = new QLabel(QStringLiteral("Color"), &dialog);
        unkeyed->setObjectName(QStringLiteral("1110"));
        notAnId = new QLabel(QStringLiteral("Other"), &dialog);
        notAnId->setObjectName(QStringLiteral("x1108"));
        // The radio button sits in the group box's own layout, so it is left out here. The casts
        // give the initializer list one element type.
        for (QWidget* w : {static_cast<QWidget*>(name), static_cast<QWidget*>(group), static_cast<QWidget*>(check),
                           static_cast<QWidget*>(add), static_cast<QWidget*>(unkeyed), static_cast<QWidget*>(notAnId)})
            layout->addWidget(w);
    }
    // Declared first, so the dialog exists before the body runs. Every control is its Qt child, so
    // each pointer below stays valid for the struct's lifetime.
    QDialog dialog;
    QLabel* name;
    QGroupBox* group;
    QRadioButton* radio;
    QCheckBox* check;
    QPushButton* add;
    QLabel* unkeyed;
    QLabel* notAnId;
};

} // namespace

TEST(LanguageMenu, PositionalKeysRelabelItemsWhateverTheirCommand)
{
    CMainFrame f(0);
    // The second line for 80000 checks that the first text for a key wins. 80002 gives a text to a
    // separator, and 80011 carries "--".
    const LanguageTable t = table({{"800", "&Datei"},
                                   {"80000", "Sichern"},
                                   {"80000", "Not this"},
                                   {"80002", "Trenner"},
                                   {"80003", "Export As CSV File#Ctrl+V"},
                                   {"80011", "--"},
                                   {"8011002", "Himmel"},
                                   {"8030300", "Erste Marke"}});
    // Only texts change. Each action keeps its command id in data(), as the SaveWorkspace check
    // shows.
    relabelMenuBar(*f.menuBar(), t);
    const QList<QAction*> top = f.menuBar()->actions();
    EXPECT_EQ(top[0]->text(), QStringLiteral("&Datei"));
    EXPECT_EQ(top[1]->text(), QStringLiteral("&View")); // no key: kept
    QAction* save = f.action(nx::cmd::SaveWorkspace);
    EXPECT_EQ(save->text(), QStringLiteral("Sichern"));
    EXPECT_EQ(save->data().toInt(), nx::cmd::SaveWorkspace);
    // The item whose key got "Trenner" is still a separator, so a text never turns a separator
    // into an item.
    EXPECT_TRUE(top[0]->menu()->actions()[2]->isSeparator());
    EXPECT_EQ(f.action(nx::cmd::AppExit)->text(), QStringLiteral("E&xit")); // "--" is never applied
    EXPECT_EQ(f.action(nx::cmd::LookSky)->text(), QStringLiteral("Himmel"));
    EXPECT_EQ(f.action(nx::cmd::ScrollMark1)->text(), QStringLiteral("Erste Marke"));
    EXPECT_EQ(f.action(nx::cmd::ScrollMark2)->text(), QStringLiteral("M2"));

    // '#' became a tab: the menu shows what follows it as the shortcut.
    QAction* csv = f.action(nx::cmd::ExportCsv);
    // A '#' in the file became a tab in the action text.
    EXPECT_EQ(csv->text(), QStringLiteral("Export As CSV File\tCtrl+V"));
    // The probe shows that the tab reaches the style option unchanged; QMenu shows what follows a
    // tab as the shortcut.
    ProbeMenu probe;
    probe.addAction(csv);
    QStyleOptionMenuItem opt;
    probe.initStyleOption(&opt, csv);
    EXPECT_EQ(opt.text, QStringLiteral("Export As CSV File\tCtrl+V"));
}

TEST(LanguageMenu, KnownKeysNameTheirItemsAndAddedItemsHaveKeysOfTheirOwn)
{
    CMainFrame f(0);
    // A file written for the known menu: 80011 is Exit, whatever was added before it.
    relabelMenuBar(*f.menuBar(), table({{"80010", "Trenner"}, {"80011", "&Beenden"}}));
    // With only 80010 and 80011 in the table, Exit is renamed while Open Capture keeps its English
    // text. Keys address the known items whatever was added earlier in the menu.
    EXPECT_EQ(f.action(nx::cmd::AppExit)->text(), QStringLiteral("&Beenden"));
    EXPECT_EQ(f.action(nx::cmd::OpenCapture)->text(), QStringLiteral("&Open Capture..."));
    // The eleventh File item stays a separator even though 80010 got a text.
    EXPECT_TRUE(f.menuBar()->actions()[0]->menu()->actions()[10]->isSeparator());

    // The added items answer to keys after the known items of their menu.
    relabelMenuBar(*f.menuBar(), table({{"80012", "Aufzeichnung \xC3\xB6ffnen...#Ctrl+O"},
                                        {"80013", "Aufzeichnung speichern..."},
                                        {"80014", "Zuletzt"},
                                        {"8001400", "(leer)"},
                                        {"80016", "Als Sitzungsdatei exportieren..."},
                                        {"80112", "Dekodierte Pakete"},
                                        {"80314", "&Suchen...#Ctrl+F"}}));
    // Exit keeps the name from the first call, so each call changes only the keys its table holds.
    EXPECT_EQ(f.action(nx::cmd::AppExit)->text(), QStringLiteral("&Beenden"));
    EXPECT_EQ(f.action(nx::cmd::OpenCapture)->text(), QString::fromUtf8("Aufzeichnung \xC3\xB6ffnen...\tCtrl+O"));
    EXPECT_EQ(f.action(nx::cmd::SaveCapture)->text(), QStringLiteral("Aufzeichnung speichern..."));
    // The submenu that holds the first recent-capture action takes 80014 for its own label, and
    // its first item takes 8001400.
    QMenu* recent = menuHolding(f.action(nx::cmd::RecentCaptureFirst));
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(recent->menuAction()->text(), QStringLiteral("Zuletzt"));
    EXPECT_EQ(f.action(nx::cmd::RecentCaptureFirst)->text(), QStringLiteral("(leer)"));
    EXPECT_EQ(f.action(nx::cmd::ShowPackets)->text(), QStringLiteral("Dekodierte Pakete"));
    EXPECT_EQ(f.action(nx::cmd::Find)->text(), QStringLiteral("&Suchen...\tCtrl+F"));
    EXPECT_EQ(f.action(nx::cmd::ExportSession)->text(), QStringLiteral("Als Sitzungsdatei exportieren..."));
    // No table in this test has a key for the Plug-in Manager item, so it keeps its English text.
    EXPECT_EQ(f.action(nx::cmd::PluginManager)->text(), QStringLiteral("Plug-in Manager..."));
}

// The built-in English file names every item of the menu tree by its key with
// the tree's own text, and holds no menu key that names nothing; the German
// file has a text for each of those keys.
TEST(LanguageMenu, ShippedFilesAgreeWithTheMenuTree)
{
    // The English table comes from builtinLanguageBytes. The German one is read from the folder
    // the frame's language manager searched, using the first file it found.
    const LanguageTable en = nx::language::parseLanguage(nx::language::builtinLanguageBytes());
    CMainFrame f(0); // finds the German file beside the program
    ASSERT_FALSE(f.language().foundFiles().empty());
    const LanguageTable de = nx::language::parseLanguage(nx::language::readLanguageFile(
        f.language().languageFolder() + QLatin1Char('/') + f.language().foundFiles().first()));
    ASSERT_EQ(nx::language::languageNameOf(de), QStringLiteral("Deutsch"));

    std::set<long long> treeKeys;
    // Kept in a named variable so it outlives the loop, because each KeyedMenuItem points at a
    // node inside it.
    const std::vector<MenuNode> tree = builtinMenuTree(); // the items point into it
    for (const KeyedMenuItem& k : keyedMenuItems(tree)) {
        treeKeys.insert(k.key);
        if (k.node->isSeparator())
            continue;
        // M2 and the Language submenu's first item have no line of their own.
        if (k.key == 8030301 || k.key == 8040300)
            continue;
        const auto text = en.find(k.key);
        ASSERT_TRUE(text.has_value()) << k.key;
        // Only the part before '#' in the file and before the tab in the tree is compared, so a
        // shortcut written in either form does not fail the check.
        EXPECT_EQ(text->section(QLatin1Char('#'), 0, 0), k.node->text.section(QLatin1Char('\t'), 0, 0)) << k.key;
        const auto german = de.find(k.key);
        ASSERT_TRUE(german.has_value()) << k.key;
        // The German file must give a real text, not the separator marker, for every item that is
        // not a separator.
        EXPECT_FALSE(nx::language::isSeparatorText(*german)) << k.key;
    }
    // These three ranges are the keys treated as menu keys. Any other key in the file, such as a
    // control id or the 10021 read with LanguageText, is not checked against the tree.
    auto isMenuKey = [](long long key) {
        return (key >= 800 && key < 900) || (key >= 80000 && key < 90000) || key >= 8000000;
    };
    for (const QString& key : en.keys()) {
        // toLongLong gives 0 for a key that is not a number, which lies outside every menu range
        // and so is skipped.
        const long long k = key.toLongLong();
        // 8070500 and 8070501 name no item of the menu; they are carried as they are.
        if (isMenuKey(k) && k != 8070500 && k != 8070501)
            EXPECT_TRUE(treeKeys.count(k)) << k << " names no item";
    }
}

TEST(TranslateDialog, ControlsAreRelabelledByIdInEveryDialog)
{
    // This table mirrors the menu test for dialogs: a duplicate 1108, "--" for the button 3, and
    // the odd key "01110x" that is still read as a number.
    const LanguageTable t = table({{"1108", "Bezeichnung"},
                                   {"1108", "Not this"},
                                   {"334", "Marke"},
                                   {"1112", "Lage"},
                                   {"1093", "Fenstermitte"},
                                   {"1101", "Einzeln"},
                                   {"3", "--"},
                                   {"01110x", "Farbe"}});
    SmallDialog one;
    SmallDialog two;
    // Translating two dialogs from the same table shows that the first use neither consumes nor
    // changes it.
    nx::language::TranslateDialog(one.dialog, t);
    nx::language::TranslateDialog(two.dialog, t);
    for (SmallDialog* d : {&one, &two}) {
        EXPECT_EQ(d->name->text(), QStringLiteral("Bezeichnung"));
        EXPECT_EQ(d->dialog.windowTitle(), QStringLiteral("Marke"));
        EXPECT_EQ(d->group->title(), QStringLiteral("Lage"));
        EXPECT_EQ(d->radio->text(), QStringLiteral("Fenstermitte"));
        EXPECT_EQ(d->check->text(), QStringLiteral("Einzeln"));
        EXPECT_EQ(d->add->text(), QStringLiteral("Add"));           // "--" is never applied
        EXPECT_EQ(d->unkeyed->text(), QStringLiteral("Farbe"));     // key read as a number
        EXPECT_EQ(d->notAnId->text(), QStringLiteral("Other"));     // not a control id
    }
    // A key missing from the table keeps the current text.
    SmallDialog three;
    // A table holding only 1101 shows that controls without a key keep their text.
    nx::language::TranslateDialog(three.dialog, table({{"1101", "Einzeln"}}));
    EXPECT_EQ(three.name->text(), QStringLiteral("Name"));
    EXPECT_EQ(three.dialog.windowTitle(), QStringLiteral("Mark"));
    // The relabelled check box still works.
    three.dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&three.dialog));
    // Clicking near the check box's left edge after relabelling shows it still responds to the
    // mouse.
    QTest::mouseClick(three.check, Qt::LeftButton, {}, QPoint(8, three.check->height() / 2));
    EXPECT_TRUE(three.check->isChecked());
}

TEST(LanguageSubmenu, GermanChosenAppliesEverywhereAndSurvivesARestart)
{
    // Removing the saved choice first makes the frame start in the default language, whatever an
    // earlier test stored.
    QFile::remove(dataHome->path() + QStringLiteral("/Velmora7316L/lan.set"));
    {
        CMainFrame f(0);
        f.show();
        QMenu* languages = menuHolding(f.action(nx::cmd::LanguageDefault));
        ASSERT_NE(languages, nullptr);
        const QList<QAction*> items = languages->actions();
        // Three items mean the default, a separator and one entry per language file found, so
        // exactly one file must lie beside the program.
        ASSERT_EQ(items.size(), 3); // the German file is the one beside the program
        EXPECT_EQ(items[0]->text(), QStringLiteral("Default(English)"));
        EXPECT_TRUE(items[1]->isSeparator());
        EXPECT_EQ(items[2]->text(), QStringLiteral("Deutsch"));
        EXPECT_TRUE(items[0]->isChecked());
        EXPECT_EQ(f.controlPane()->windowTitle(), QStringLiteral("Control Window"));

        chooseLanguage(f, nx::cmd::LanguageFirst);
        // The first found file has index 0 in the language manager.
        EXPECT_EQ(f.language().currentLanguage(), 0);
        EXPECT_FALSE(f.action(nx::cmd::LanguageDefault)->isChecked());
        EXPECT_TRUE(f.action(nx::cmd::LanguageFirst)->isChecked());
        EXPECT_EQ(f.menuBar()->actions()[0]->text(), QStringLiteral("&Datei"));
        EXPECT_EQ(f.action(nx::cmd::ExportCsv)->text(), QStringLiteral("Als CSV-Datei exportieren\tCtrl+V"));
        EXPECT_EQ(f.connectionText(), QString::fromUtf8("Suche Gerät..."));
        EXPECT_EQ(f.controlPane()->windowTitle(), QStringLiteral("Steuerfenster"));
        EXPECT_EQ(controlText(f.controlWindow(), "1001"), QStringLiteral("Abtastrate"));
        EXPECT_EQ(controlText(f.controlWindow(), "1005"), QStringLiteral("Schwelle"));
        EXPECT_EQ(controlText(f.controlWindow(), "1101"), QStringLiteral("Einzeln"));
        EXPECT_EQ(controlText(f.controlWindow(), "1006"), QStringLiteral("Pegel A"));
        EXPECT_EQ(controlText(f.controlWindow(), "1007"), QStringLiteral("Pegel B"));
        // The German file has no key for control 1014, so it keeps its text.
        EXPECT_EQ(controlText(f.controlWindow(), "1014"), QStringLiteral("V")); // no key
        EXPECT_EQ(f.controlWindow()->runButton()->text(), QStringLiteral("Stopp"));

        // A dialog below the frame finds the frame's language.
        SmallDialog d(&f);
        // With no table given, the dialog takes the language of the frame it is parented to.
        nx::language::TranslateDialog(d.dialog);
        EXPECT_EQ(d.name->text(), QStringLiteral("Bezeichnung"));
        EXPECT_EQ(nx::language::LanguageText(&d.dialog, 10021), QStringLiteral("Verbunden"));
        f.close();
    }
    // The file is read only after the frame is closed and destroyed at the end of the block, and
    // its four bytes are compared whole.
    EXPECT_EQ(lanSet(), QByteArray("\0\0\0\0", 4));

    {
        CMainFrame f(0);
        // A new frame picks up the stored choice while it is constructed, before show(), so the
        // menu is already German and the German item is checked.
        EXPECT_EQ(f.language().currentLanguage(), 0);
        EXPECT_EQ(f.menuBar()->actions()[0]->text(), QStringLiteral("&Datei"));
        EXPECT_TRUE(f.action(nx::cmd::LanguageFirst)->isChecked());
        f.show();
        chooseLanguage(f, nx::cmd::LanguageDefault);
        // Choosing the default brings back the English texts, including those replaced from the
        // German file.
        EXPECT_EQ(f.menuBar()->actions()[0]->text(), QStringLiteral("&File"));
        EXPECT_EQ(f.action(nx::cmd::SaveWorkspace)->text(), QStringLiteral("Save WorkSpace"));
        EXPECT_EQ(f.connectionText(), QStringLiteral("Searching device..."));
        EXPECT_EQ(controlText(f.controlWindow(), "1001"), QStringLiteral("Sample Rate"));
        EXPECT_TRUE(f.action(nx::cmd::LanguageDefault)->isChecked());
        EXPECT_FALSE(f.action(nx::cmd::LanguageFirst)->isChecked());
        f.close();
    }
    // After the default is chosen, the stored bytes differ from those written for the German
    // choice.
    EXPECT_EQ(lanSet(), QByteArray("\xFF\xFF\xFF\xFF", 4));

    // Without a frame a dialog takes the built-in English texts.
    SmallDialog alone;
    // With no frame above the dialog, the title keeps its English text and LanguageText falls back
    // to the built-in English table.
    nx::language::TranslateDialog(alone.dialog);
    EXPECT_EQ(alone.dialog.windowTitle(), QStringLiteral("Mark"));
    EXPECT_EQ(nx::language::LanguageText(&alone.dialog, 10023), QStringLiteral("Searching device..."));
}

TEST(LanguageSubmenu, OpenDocumentsReportTheirStateAgainInTheNewLanguage)
{
    QFile::remove(dataHome->path() + QStringLiteral("/Velmora7316L/lan.set"));
    // The simulator gives the frame a device, so the connection text reaches Connected. The
    // backend is cleared after the block so later tests start without one.
    nx::sim::installSimulator(1);
    {
        CMainFrame f(0);
        f.show();
        DocumentWindow* doc = f.newDocument();
        // The connection is reported asynchronously, so its text is waited for rather than checked
        // at once.
        ASSERT_TRUE(waitFor([&] { return f.connectionText() == QStringLiteral("Connected"); }));
        EXPECT_EQ(doc->windowTitle(), QStringLiteral("Logic Analyzer"));
        chooseLanguage(f, nx::cmd::LanguageFirst);
        // Switching the language makes the already open document and the status texts report their
        // state again in German, without reconnecting.
        ASSERT_TRUE(waitFor([&] { return f.connectionText() == QStringLiteral("Verbunden"); }));
        EXPECT_EQ(doc->windowTitle(), QStringLiteral("Logikanalysator"));
        EXPECT_EQ(f.captureStateText(), QString::fromUtf8("Läuft..."));
        EXPECT_EQ(f.controlWindow()->runButton()->text(), QStringLiteral("Stopp"));
        f.controlWindow()->runButton()->click();
        // Clicking Stopp ends capturing, and the new state is reported in German.
        ASSERT_TRUE(waitFor([&] { return f.controlWindow()->runButton()->text() == QStringLiteral("Start"); }));
        EXPECT_EQ(f.captureStateText(), QStringLiteral("Stopp"));
        // A document opened in German is titled in German.
        DocumentWindow* second = f.newDocument();
        EXPECT_EQ(second->windowTitle(), QStringLiteral("Logikanalysator"));
    }
    nx::driver::setBackend(nullptr);
    // Removing the file again keeps the German choice from leaking into a later run.
    QFile::remove(dataHome->path() + QStringLiteral("/Velmora7316L/lan.set"));
}

int main(int argc, char** argv)
{
    // Offscreen is used only when the caller chose no platform, so the tests run without a
    // display. Both variables are set before QApplication is constructed, and XDG_DATA_HOME moves
    // Qt's per-user data location into the temporary folder.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // lan.set goes to a per-user data folder of this run, not the user's own.
    QTemporaryDir home;
    // home lives until main returns, past RUN_ALL_TESTS, so dataHome stays valid in every test.
    dataHome = &home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
