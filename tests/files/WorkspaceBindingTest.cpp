// The workspace between the file and its owners: the document, the marks,
// the view options and the measurements and decoder settings.
#include "WorkspaceTestData.h"

#include "nx/files/WorkspaceIO.h"
#include "nx/workspace/Workspace.h"

#include <nx/acquisition/CNXDoc.h>
#include <nx/measure/CMeasure.h>
#include <nx/model/Channels.h>
#include <nx/view/frame.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace nx::workspace;
using nx::files::WorkspaceBus;
using nx::files::WorkspaceFile;
namespace fs = std::filesystem;

namespace {

// One document with everything a workspace reaches.
struct Owned {
    Owned()
    {
        doc.initialiseSettings(0);
        doc.addDefaultBus();
    }
    WorkspaceOwners owners() { return {&doc, &measure, &view, &side}; }

    CNXDoc doc;
    CMeasure measure;
    nx::view::ViewOptions view;
    WorkspaceSide side;
};

class BindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSignalNames();
        dir_ = fs::temp_directory_path() /
               ("nx_ws_bind_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        fs::remove_all(dir_);
        resetSignalNames();
    }
    fs::path file(const char* name) const { return dir_ / name; }

    // Writes records as a file and loads it into `into`.
    LoadResult loadRecords(const WorkspaceFile& records, Owned& into, const char* name = "w.wnx")
    {
        EXPECT_TRUE(nx::files::writeWorkspaceFile(file(name), records));
        return LoadWorkspace(into.owners(), file(name));
    }

    fs::path dir_;
};

MarkRecord mark(std::int32_t position, std::uint32_t color, std::u16string name, std::int32_t id)
{
    MarkRecord m;
    m.position = position;
    m.color = color;
    m.name = std::move(name);
    m.id = id;
    return m;
}

// Gives every owner values that differ from a fresh document's.
void changeEverything(Owned& o)
{
    o.view = {0x00123456, false, true, false};
    DeviceSettings& s = o.doc.settings();
    s.rateIndex = 20;
    s.depthIndex = 3;
    s.thresholdA = -2.25;
    s.thresholdB = 4.5;
    s.preTriggerPercent = 30;
    s.triggerAEnable = 1;
    s.triggerBEnable = 1;
    s.triggerLogic = 1;
    TrigParameterBlock a{}, b{};
    for (std::uint32_t i = 0; i < 12; ++i) {
        a.w[i] = 0x1000 + i;
        b.w[i] = 0xFFFF0000u + i;
    }
    s.storeTriggerBlock(0, a);
    s.storeTriggerBlock(1, b);
    s.triggerDialogSelections = {1, 2, 3, 4};
    s.triggerType = 3;
    o.doc.queueDeviceCommand(EngineCommand::make(nx::op::SetRunState, 0));
    o.doc.queueDeviceCommand(EngineCommand::withFlag(nx::op::SetSingle, 1));
    o.doc.runDevicePass(); // no instrument: only the commands are applied

    CNXSignal buses;
    buses.AddBus(0x0000000F, 1, 0, 1); // Analog, 4 members
    buses.back().analogHeight = 60;
    buses.back().name = u"Analog Four";
    buses.back().color = 0x00ABCDEF;
    buses.back().expanded = 1;
    buses.AddBus(0x00000100, 0, 1, 0); // one member, Digital
    buses.back().analogHeight = 45;    // not stored: a single signal is 20 high
    buses.back().isUartRx = 1;
    buses.back().isUserBus = 0;
    buses.back().members[0].rowTop = 77;
    buses.back().members[0].selected = 1;
    buses.back().members[31].reserved = 9; // entries past memberCount are kept too
    o.doc.replaceDisplayState(buses, 5000, 4.0, 0.125);
    o.doc.firstVisibleRow = 2;
    o.doc.selectedRecord = 1;

    setSignalName(0, u"Clock");
    setSignalName(31, std::u16string(63, u'n'));
    o.measure.marks() = {mark(10, 0x00FF0000, u"Start", 0), mark(-4, 0x0000FF00, u"M7", 7),
                         mark(999999, 0x000000FF, u"End", 3)};
    // Measurements belong to the view's CMeasure, decoder settings to the document.
    MeasureRecord transitions;
    transitions.fromMarkId = 3;
    transitions.toMarkId = 7;
    transitions.type = kTransitions;
    transitions.channel = 5;
    o.measure.measurements() = {transitions};
    nx::decoders::DecoderSettings& d = o.doc.decoderSettings();
    d.iic.name = u"Sensor bus";
    d.iic.enabled = 1;
    d.spi.csUsed = 0;
    d.spi.csChannel = 32;
    d.uart.rxName = u"GPS";
    d.uart.baudIndex = 9;
}

} // namespace

TEST_F(BindingTest, EveryFieldComesBackExceptTheRunState)
{
    Owned saved;
    changeEverything(saved);
    ASSERT_EQ(saved.doc.runState(), 0);
    const WorkspaceFile before = collectWorkspace(saved.owners());
    std::string error;
    ASSERT_TRUE(SaveWorkspace(saved.owners(), file("all.wnx"), &error)) << error;
    EXPECT_EQ(fs::file_size(file("all.wnx")), nx::files::workspaceFileSize(2, 3, 1));

    resetSignalNames();
    Owned loaded;
    ASSERT_EQ(LoadWorkspace(loaded.owners(), file("all.wnx")), LoadResult::Loaded);
    WorkspaceFile expected = before;
    expected.runState = 1;
    EXPECT_EQ(collectWorkspace(loaded.owners()), expected);
    EXPECT_EQ(loaded.doc.runState(), 1);
    EXPECT_EQ(loaded.doc.singleCapture(), 1);
    EXPECT_EQ(loaded.doc.requestedZoom(), 0.125);
    EXPECT_EQ(loaded.doc.zoom(), 0.125);
    EXPECT_EQ(loaded.doc.centreSample(), 5000u);
    EXPECT_EQ(loaded.doc.settings().thresholdA, -2.25);
    EXPECT_EQ(getSignalName(31), std::u16string(63, u'n'));

    const auto data = loaded.doc.lockDisplayData();
    const CNXSignal& buses = data.displayedBuses();
    ASSERT_EQ(buses.size(), 2u);
    EXPECT_EQ(buses.at(0)->analogHeight, 60);
    EXPECT_EQ(buses.at(0)->name, u"Analog Four");
    EXPECT_EQ(buses.at(1)->analogHeight, 20);
    EXPECT_EQ(buses.at(1)->members[31].reserved, 9);
    EXPECT_EQ(buses.at(1)->isUserBus, 0);
}

TEST_F(BindingTest, LoadedValuesAreHeldToTheirLimits)
{
    WorkspaceFile f;
    f.thresholdA = 7.5;
    f.thresholdB = -9.0;
    auto bus = [](std::uint32_t mask, std::uint16_t style, std::uint32_t count, std::int32_t id, std::int32_t height) {
        WorkspaceBus b;
        b.channelMask = mask;
        b.displayStyle = style;
        b.memberCount = count;
        b.id = id;
        b.analogHeight = height;
        return b;
    };
    f.buses = {bus(0xF, 0, 4, -3, 12), bus(0xF, 0, 4, 4, 60), bus(0xF, 1, 4, 5, 60), bus(0x1, 0, 1, 6, 60)};
    // Names stored against a reversed order table, with two entries out of range.
    for (int j = 0; j < 32; ++j) {
        f.channelOrder[j] = static_cast<std::int16_t>(31 - j);
        f.names[j] = u"N" + std::u16string(1, static_cast<char16_t>(u'a' + j % 26));
    }
    f.channelOrder[0] = 32;
    f.channelOrder[1] = -1;

    Owned o;
    ASSERT_EQ(loadRecords(f, o), LoadResult::Loaded);
    EXPECT_EQ(o.doc.settings().thresholdA, 6.0);
    EXPECT_EQ(o.doc.settings().thresholdB, -6.0);
    const auto data = o.doc.lockDisplayData();
    const CNXSignal& buses = data.displayedBuses();
    ASSERT_EQ(buses.size(), 4u);
    EXPECT_EQ(buses.at(0)->id, 12345);
    EXPECT_EQ(buses.at(0)->analogHeight, 20); // raised to the least height
    EXPECT_EQ(buses.at(1)->analogHeight, 60);
    EXPECT_EQ(buses.at(2)->analogHeight, 20); // Digital: the stored height is skipped
    EXPECT_EQ(buses.at(3)->analogHeight, 20); // one member
    // Entries 0 and 1 (channels 31 and 30 in this table) were out of range:
    // those channels keep their names; every other name went where its entry says.
    EXPECT_EQ(getSignalName(31), u"B15");
    EXPECT_EQ(getSignalName(30), u"A15");
    EXPECT_EQ(getSignalName(29), u"Nc");
    EXPECT_EQ(getSignalName(0), u"Nf");
}

TEST_F(BindingTest, ANotANumberThresholdLoadsAsZero)
{
    WorkspaceFile f;
    f.thresholdA = std::nan("");
    Owned o;
    ASSERT_EQ(loadRecords(f, o), LoadResult::Loaded);
    EXPECT_EQ(o.doc.settings().thresholdA, 0.0);
}

TEST_F(BindingTest, RefusedFilesChangeNothing)
{
    Owned source;
    changeEverything(source);
    ASSERT_TRUE(SaveWorkspace(source.owners(), file("good.wnx")));
    std::ifstream in(file("good.wnx"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    resetSignalNames();

    auto writeBytes = [&](const char* name, std::string content) {
        std::ofstream(file(name), std::ios::binary) << content;
    };
    writeBytes("good.wnx.bak", bytes);
    std::string otherVersion = bytes;
    otherVersion[32] = '4'; // "NX7316L Ver 1.0.4"
    writeBytes("version.wnx", otherVersion);
    std::string hugeCount = bytes;
    const std::uint32_t huge = 0xFFFFFFF0u;
    std::memcpy(hugeCount.data() + 274, &huge, 4);
    writeBytes("huge.wnx", hugeCount);
    writeBytes("cut.wnx", bytes.substr(0, 278 + 600)); // inside the second bus record

    struct Case {
        const char* name;
        LoadResult result;
    };
    for (const Case c : {Case{"good.wnx.bak", LoadResult::NotWorkspaceName}, Case{"version.wnx", LoadResult::Refused},
                         Case{"huge.wnx", LoadResult::Refused}, Case{"cut.wnx", LoadResult::Refused},
                         Case{"missing.wnx", LoadResult::Refused}}) {
        Owned o;
        o.doc.firstVisibleRow = 3;
        const WorkspaceFile before = collectWorkspace(o.owners());
        EXPECT_EQ(LoadWorkspace(o.owners(), file(c.name)), c.result) << c.name;
        EXPECT_EQ(collectWorkspace(o.owners()), before) << c.name;
        EXPECT_EQ(getSignalName(0), u"A0") << c.name;
    }

    // The same file under a name in capitals is a workspace.
    writeBytes("GOOD.WNX", bytes);
    Owned o;
    EXPECT_EQ(LoadWorkspace(o.owners(), file("GOOD.WNX")), LoadResult::Loaded);
    EXPECT_EQ(getSignalName(0), u"Clock");
}

TEST_F(BindingTest, AShortFileLoadsAsFarAsItGoes)
{
    Owned source;
    changeEverything(source);
    ASSERT_TRUE(SaveWorkspace(source.owners(), file("full.wnx")));
    std::ifstream in(file("full.wnx"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    resetSignalNames();
    // Cut inside the name of channel B0 (row 16): the bus records and the
    // names of A0..A15 are there, the rest is not.
    const std::size_t x = 278 + 2 * 511;
    std::ofstream(file("short.wnx"), std::ios::binary) << bytes.substr(0, x + 64 + 16 * 128 + 10);

    Owned o;
    setSignalName(31, u"Kept");
    ASSERT_EQ(LoadWorkspace(o.owners(), file("short.wnx")), LoadResult::Loaded);
    EXPECT_EQ(o.doc.settings().rateIndex, 20);
    EXPECT_EQ(o.doc.lockDisplayData().displayedBuses().size(), 2u);
    EXPECT_EQ(getSignalName(0), u"Clock");
    EXPECT_EQ(getSignalName(31), u"Kept");
    EXPECT_EQ(o.doc.zoom(), 1.0); // the view block is past the end: kept
    EXPECT_EQ(o.doc.runState(), 1);
    EXPECT_TRUE(o.measure.marks().empty()); // a count past the end counts as 0
    EXPECT_TRUE(o.measure.measurements().empty());
    EXPECT_EQ(o.doc.decoderSettings().iic.name, u"I2C Data"); // not in the file: kept
}

TEST_F(BindingTest, TheFactoryWorkspaceIsTheDefaultSetUp)
{
    // What a view shows when it finds no workspace, saved by the same writer.
    Owned fresh;
    ASSERT_TRUE(SaveWorkspace(fresh.owners(), file("fresh.wnx")));
    std::ifstream a(file("fresh.wnx"), std::ios::binary);
    std::ifstream b(NX_FACTORY_WORKSPACE, std::ios::binary);
    ASSERT_TRUE(b.good()) << NX_FACTORY_WORKSPACE;
    const std::string made((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    const std::string shipped((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    EXPECT_EQ(made.size(), 6127u); // the default bus, M1 and M2, two measurements
    EXPECT_EQ(shipped, made);
}

TEST_F(BindingTest, FrameworkDecodersAreSavedAndLoadedWithTheSetUp)
{
    Owned saved;
    saved.doc.decoderSettings().protocols = {{"can:rx=A0,bitrate=500000,name=Body", 0x00112233, true},
                                            {"lin:rx=B1,baud=19200", 0x00445566, false}};
    std::string error;
    ASSERT_TRUE(SaveWorkspace(saved.owners(), file("dec.wnx"), &error)) << error;
    EXPECT_GT(fs::file_size(file("dec.wnx")), nx::files::workspaceFileSize(1, 2, 2));

    Owned loaded;
    ASSERT_EQ(LoadWorkspace(loaded.owners(), file("dec.wnx")), LoadResult::Loaded);
    EXPECT_EQ(loaded.doc.decoderSettings().protocols, saved.doc.decoderSettings().protocols);

    // A workspace without them switches them off again.
    Owned plain;
    ASSERT_TRUE(SaveWorkspace(plain.owners(), file("plain.wnx"), &error)) << error;
    ASSERT_EQ(LoadWorkspace(loaded.owners(), file("plain.wnx")), LoadResult::Loaded);
    EXPECT_TRUE(loaded.doc.decoderSettings().protocols.empty());
}
