// The pages: what they show, what they read, and what OK queues.
#include "DialogSupport.h"

#include <nx/trigger/TriggerBlock.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <iterator>
#include <optional>
#include <string_view>

using namespace trigtest;
using namespace nx::trigger;

namespace {

// Copies every word of the block so a comparison prints them all on a mismatch.
std::vector<std::uint32_t> words(const TrigParameterBlock& b) { return {std::begin(b.w), std::end(b.w)}; }

// 123456789012 cut to 32 bits: 123456789012 − 28 × 4294967296 = 3197704724. The value field reads
// an overflowing decimal as this wrapped number.
constexpr std::uint32_t twelveDigits = static_cast<std::uint32_t>(123ull * 1000000000ull + 456789012ull);

using Field = std::optional<std::uint32_t>;
// Each field is optional; a case names only the fields it checks, and unset ones are skipped.
struct BlockFields {
    Field channel{}, edge{}, range{}, max{}, min{}, mask{}, rangeMode{}, duration{}, durMax{}, durMin{}, durMode{},
        equal{};
};

void expectBlock(const TrigParameterBlock& b, const BlockFields& f, const std::string& what)
{
    // Compares one field only when the case set it, labelling a failure with the command and the
    // field name.
    auto check = [&](const std::optional<std::uint32_t>& want, std::uint32_t got, const char* name) {
        if (want) {
            EXPECT_EQ(got, *want) << what << ": " << name;
        }
    };
    // Packed fields go through the decoding functions, while whole words are read directly by
    // their index.
    check(f.channel, clockChannel(b), "clock channel");
    check(f.edge, edgeCode(b), "edge code");
    check(f.range, rangeEnabled(b), "range enable");
    check(f.max, b.w[kRangeMax], "range maximum");
    check(f.min, b.w[kRangeMin], "range minimum");
    check(f.mask, b.w[kRangeMask], "range mask");
    check(f.rangeMode, rangeMode(b), "range mode");
    check(f.duration, durationEnabled(b), "duration enable");
    check(f.durMax, b.w[kDurationMax], "duration maximum");
    check(f.durMin, b.w[kDurationMin], "duration minimum");
    check(f.durMode, durationMode(b), "duration mode");
    check(f.equal, equalEnabled(b), "equal enable");
}

// One expected command: the parameter is compared for plain opcodes and the block fields for the
// two block opcodes.
struct Queued {
    std::uint16_t opcode;
    std::uint32_t parameter; // flags; ignored for blocks
    BlockFields block;       // opcodes 9 and 10
};

// The tree item to click, the page type it must select, an extra bus to add, the steps that fill
// the page, and the commands in the order expected.
struct PageCase {
    const char* item;
    int type;
    std::uint32_t busMask; // 0: no extra bus
    std::function<void(nx::dialogs::CDlgTrigSetup&)> fill;
    std::vector<Queued> expected;
};

} // namespace

TEST_F(DialogTest, ValueFieldsReadTheValueFormat)
{
    addBus(0xFF);
    auto dlg = open();
    clickItem(*dlg, "Data");
    struct {
        const char* text;
        std::uint32_t value;
    } cases[] = {{"1010b", 10}, {"1Fh", 31},         {"ffh", 255},          {"123456789012", twelveDigits},
                 {"", 0},       {"102b", 0},         {"12345678", 12345678}, {"h", 0},
                 {"12e", 0}};
    for (const auto& c : cases) {
        type(control<QLineEdit>(*dlg, 1026), c.text);
        EXPECT_EQ(dlg->pageInputs().value, c.value) << c.text;
    }
    clickItem(*dlg, "Data value delay");
    // The sample count takes the same format: "64h" and "100" both read as 100.
    type(control<QLineEdit>(*dlg, 1028), "64h");
    EXPECT_EQ(dlg->pageInputs().samples, 100u);
    type(control<QLineEdit>(*dlg, 1028), "100");
    EXPECT_EQ(dlg->pageInputs().samples, 100u);
}

// Every number field of the pages refuses, key by key, what cannot form a
// value; what gets through is read as the value it spells.
TEST_F(DialogTest, ValueFieldsRefuseLettersThatCannotFormAValue)
{
    addBus(0xFF);
    auto dlg = open();
    using nx::trigger::TriggerInputs;
    struct Field {
        const char* item;
        int id;
        std::uint32_t (*read)(const TriggerInputs&);
    };
    // The same id 1026 appears on several pages; each entry reads the input that its field feeds.
    const Field fields[] = {
        {"Data", 1026, [](const TriggerInputs& in) { return in.value; }},
        {"Data value delay", 1026, [](const TriggerInputs& in) { return in.value; }},
        {"Data value delay", 1028, [](const TriggerInputs& in) { return in.samples; }},
        {"Data and edge", 1026, [](const TriggerInputs& in) { return in.value; }},
        {"Advance", 1215, [](const TriggerInputs& in) { return in.a.rangeMax; }},
        {"Advance", 1035, [](const TriggerInputs& in) { return in.a.rangeMin; }},
        {"Advance", 1040, [](const TriggerInputs& in) { return in.a.durationMax; }},
        {"Advance", 1042, [](const TriggerInputs& in) { return in.a.durationMin; }},
        {"Advance", 1058, [](const TriggerInputs& in) { return in.a.equalValue; }},
        {"Advance", 1065, [](const TriggerInputs& in) { return in.b.rangeMax; }},
        {"Advance", 1067, [](const TriggerInputs& in) { return in.b.rangeMin; }},
        {"Advance", 1072, [](const TriggerInputs& in) { return in.b.durationMax; }},
        {"Advance", 1074, [](const TriggerInputs& in) { return in.b.durationMin; }},
        {"Advance", 1091, [](const TriggerInputs& in) { return in.b.equalValue; }},
    };
    struct Typed {
        const char* keys;
        const char* shown;
        std::uint32_t value;
    };
    // Keys as typed, the text that survives, and the value it reads. For "7 x 1Fh", the space and
    // the x are dropped, leaving "71Fh" = 0x71F. For "11b!", the ! is dropped, and "11b" is binary
    // 3.
    const Typed typed[] = {{"hello", "h", 0}, {"-1G2", "12", 12}, {"7 x 1Fh", "71Fh", 0x71F}, {"11b!", "11b", 3}};
    for (const Field& f : fields) {
        clickItem(*dlg, f.item);
        if (std::string_view(f.item) == "Advance") {
            for (int box : {1037, 1045, 1052, 1069, 1078, 1085}) // every field of both halves shown
                setBox(control<QCheckBox>(*dlg, box), true);
        }
        QLineEdit* field = control<QLineEdit>(*dlg, f.id);
        ASSERT_NE(field, nullptr) << f.id;
        ASSERT_TRUE(field->isVisible()) << f.id;
        for (const Typed& t : typed) {
            // Cleared with type(""), because typing the refused keys through type() would fail its
            // own check.
            type(field, "");
            QTest::keyClicks(field, QString::fromLatin1(t.keys));
            EXPECT_EQ(field->text(), QString::fromLatin1(t.shown)) << f.item << " " << f.id << ": " << t.keys;
            EXPECT_EQ(f.read(dlg->pageInputs()), t.value) << f.item << " " << f.id << ": " << t.keys;
        }
    }
}

TEST_F(DialogTest, FieldsShowTheStoredValues)
{
    TrigParameterBlock a = doc.settings().triggerBlock(0);
    // Stores 255 as the range maximum and 4000000000 as the duration maximum in block 0 before the
    // dialog reads them.
    a.w[kRangeMax] = 255;
    a.w[kDurationMax] = 4000000000u;
    doc.settings().storeTriggerBlock(0, a);
    addBus(0xFF);
    doc.settings().triggerType = kTypeDataDelay;
    auto dlg = open();
    // The stored value is shown in hex with an h suffix.
    EXPECT_EQ(control<QLineEdit>(*dlg, 1026)->text(), "FFh");
    // The duration is shown in decimal.
    EXPECT_EQ(control<QLineEdit>(*dlg, 1028)->text(), "4000000000");
    EXPECT_EQ(control<QComboBox>(*dlg, 1219)->currentText(), "Samples");
    EXPECT_EQ(control<QComboBox>(*dlg, 1217), nullptr); // members only on "Data and edge"
}

TEST_F(DialogTest, DataAndEdgeListsTheMembersOfTheChosenBus)
{
    addBus(0xFFFFFFFF);
    // Bits 4 and 11 give A2 and B5: bit 4 is row 2 (channel 4), and bit 11 is row 21 (channel 2 ×
    // 5 + 1).
    const int bus = addBus((1u << 4) | (1u << 11)); // A2, B5
    auto dlg = open();
    clickItem(*dlg, "Data and edge");
    choose(control<QComboBox>(*dlg, 1024), bus);
    QComboBox* members = control<QComboBox>(*dlg, 1217);
    ASSERT_EQ(members->count(), 2);
    EXPECT_EQ(members->itemText(0), "A2");
    EXPECT_EQ(members->itemText(1), "B5");
    choose(members, 1);
    // The second member gives channel 11, the bit number rather than the member's row.
    EXPECT_EQ(dlg->pageInputs().channel, 11);
    EXPECT_EQ(dlg->pageInputs().bus, bus);
    // The edge list offers three entries.
    EXPECT_EQ(control<QComboBox>(*dlg, 1033)->count(), 3);
}

TEST_F(DialogTest, DataAndEdgeSelectsTheStoredEdgeChannelOnItsBus)
{
    addBus(0xFFFFFFFF);
    const int bus = addBus((1u << 4) | (1u << 11));
    TrigParameterBlock a = doc.settings().triggerBlock(0);
    // The stored block names channel 11 with a falling edge, and the stored bus selection points
    // at the two-member bus.
    BlockEditor(a).setClockChannel(11);
    BlockEditor(a).setEdgeCode(kEdgeFall);
    doc.settings().storeTriggerBlock(0, a);
    doc.settings().triggerDialogSelections[0] = static_cast<std::uint16_t>(bus);
    doc.settings().triggerType = kTypeDataEdge;
    auto dlg = open();
    QComboBox* members = control<QComboBox>(*dlg, 1217);
    EXPECT_EQ(members->currentText(), "B5");
    // The stored falling edge opens on entry 1 of the edge list.
    EXPECT_EQ(control<QComboBox>(*dlg, 1033)->currentIndex(), 1);

    choose(control<QComboBox>(*dlg, 1024), 0); // the 32-channel bus: B5 is there, but not the stored bus
    EXPECT_EQ(members->count(), 32);
    // On a bus that is not the stored one, the first member is selected even though channel 11 is
    // on it.
    EXPECT_EQ(members->currentIndex(), 0);
    choose(control<QComboBox>(*dlg, 1024), bus); // back: the stored channel again
    // Returning to the stored bus selects the stored channel again.
    EXPECT_EQ(members->currentText(), "B5");
}

TEST_F(DialogTest, StoredBusIndexBeyondTheListSelectsTheFirstBus)
{
    addBus(0xF);
    // 7 is past the end of the bus list; the dialog falls back to bus 0, both in the list and in
    // the inputs it reports.
    doc.settings().triggerDialogSelections[0] = 7;
    doc.settings().triggerType = kTypeData;
    auto dlg = open();
    EXPECT_EQ(control<QComboBox>(*dlg, 1024)->currentIndex(), 0);
    EXPECT_EQ(dlg->pageInputs().bus, 0);
}

TEST_F(DialogTest, AdvanceBoxesShowAndHideTheirControls)
{
    // Block 0 is stored with range and duration on, no edge and equality off, so the page opens
    // with only those parts shown.
    TrigParameterBlock a = doc.settings().triggerBlock(0);
    BlockEditor e(a);
    e.setRangeEnable(true);
    e.setDurationEnable(true);
    e.setEdgeCode(kEdgeNone);
    e.setEqualEnable(false);
    doc.settings().storeTriggerBlock(0, a);
    addBus(0xF);
    auto dlg = open();
    clickItem(*dlg, "Advance");
    auto shown = [&](int id) { return control<QWidget>(*dlg, id)->isVisible(); };

    for (int id : {1036, 1029, 1031, 1220, 1215, 1035, 1045, 1044, 1038, 1040, 1042})
        EXPECT_TRUE(shown(id)) << id;
    for (int id : {1050, 1049, 1046, 1059, 1054, 1057, 1058})
        EXPECT_FALSE(shown(id)) << id;
    for (int id : {1037, 1045, 1051, 1052})
        EXPECT_TRUE(shown(id)) << id;

    // Unchecking 1037 hides its controls and also clears 1045.
    tick(control<QCheckBox>(*dlg, 1037)); // "Data" off
    for (int id : {1036, 1029, 1031, 1220, 1216, 1215, 1034, 1035, 1045, 1044, 1040})
        EXPECT_FALSE(shown(id)) << id;
    // Box 1045 is cleared as well as hidden, not just hidden.
    EXPECT_FALSE(control<QCheckBox>(*dlg, 1045)->isChecked());

    tick(control<QCheckBox>(*dlg, 1037)); // on again: "Duration" stays cleared
    EXPECT_TRUE(shown(1036));
    EXPECT_TRUE(shown(1045));
    EXPECT_FALSE(shown(1044));

    // Checking 1051 and 1052 shows the controls that were hidden on opening.
    tick(control<QCheckBox>(*dlg, 1051));
    tick(control<QCheckBox>(*dlg, 1052));
    for (int id : {1050, 1048, 1049, 1047, 1046, 1059, 1053, 1054, 1055, 1057, 1056, 1058})
        EXPECT_TRUE(shown(id)) << id;
    // Condition B is independent of A.
    EXPECT_FALSE(shown(1083));
}

TEST_F(DialogTest, AdvanceOpensOnTheStoredCombination)
{
    struct {
        std::uint16_t a, b, logic;
        int radio;
    } cases[] = {{1, 1, 1, 1096}, {1, 1, 0, 1095}, {0, 1, 0, 1214}, {1, 0, 1, 1212}, {0, 0, 0, 1212}};
    for (const auto& c : cases) {
        doc.settings().triggerAEnable = c.a;
        doc.settings().triggerBEnable = c.b;
        doc.settings().triggerLogic = c.logic;
        doc.settings().triggerType = kTypeAdvance;
        // A new dialog for each case, so it reads the settings just stored.
        auto dlg = open();
        EXPECT_TRUE(control<QRadioButton>(*dlg, c.radio)->isChecked()) << c.radio;
    }
}

// OK on each page queues the commands of its type, in order.
TEST(TriggerPages, OkQueuesExactlyTheCommandsOfTheType)
{
    // Bits 4 and 11: A2 and B5.
    const std::uint32_t a2b5 = (1u << 4) | (1u << 11);
    const std::vector<PageCase> cases = {
        {"Rising edge", kTypeRisingEdge, 0,
         [](auto& d) { choose(control<QComboBox>(d, 1021), 19); }, // B3
         {{kOpEnableA, 1, {}}, {kOpBlockA, 0, {.channel = 7, .edge = 0, .range = 0, .duration = 0, .equal = 0}}}},
        {"Falling edge", kTypeFallingEdge, 0, [](auto& d) { choose(control<QComboBox>(d, 1021), 0); },
         {{kOpEnableA, 1, {}}, {kOpBlockA, 0, {.channel = 0, .edge = 1, .range = 0, .duration = 0, .equal = 0}}}},
        {"Rising or falling edge", kTypeEitherEdge, 0, [](auto& d) { choose(control<QComboBox>(d, 1021), 31); },
         {{kOpEnableA, 1, {}}, {kOpBlockA, 0, {.channel = 31, .edge = 2, .range = 0, .duration = 0, .equal = 0}}}},
        {"Data", kTypeData, 0xF,
         [](auto& d) {
             // Bus 1 is the 0xF bus added after the default bus.
             choose(control<QComboBox>(d, 1024), 1);
             // Typing "5" gives the range maximum 5 with the bus mask 0xF.
             type(control<QLineEdit>(d, 1026), "5");
         },
         {{kOpEnableA, 1, {}},
          {kOpBlockA, 0,
           {.edge = 3, .range = 1, .max = 5, .min = 0, .mask = 0xF, .rangeMode = 0, .duration = 0, .equal = 0}}}},
        {"Data value delay", kTypeDataDelay, 0xF,
         [](auto& d) {
             choose(control<QComboBox>(d, 1024), 1);
             // "1010b" is read as 10, the maximum expected below.
             type(control<QLineEdit>(d, 1026), "1010b");
             // 100 samples become the duration maximum.
             type(control<QLineEdit>(d, 1028), "100");
         },
         {{kOpEnableA, 1, {}},
          {kOpBlockA, 0,
           {.edge = 3, .range = 1, .max = 10, .min = 0, .mask = 0xF, .rangeMode = 0, .duration = 1, .durMax = 100,
            .durMin = 0, .durMode = 0, .equal = 0}}}},
        {"Data and edge", kTypeDataEdge, a2b5,
         [](auto& d) {
             choose(control<QComboBox>(d, 1024), 1);
             // Member 1 of the two-member bus is B5, channel 11.
             choose(control<QComboBox>(d, 1217), 1);
             // Edge entry 1 is queued as edge code 1.
             choose(control<QComboBox>(d, 1033), 1);
             type(control<QLineEdit>(d, 1026), "2");
         },
         {{kOpEnableA, 1, {}},
          {kOpBlockA, 0,
           {.channel = 11, .edge = 1, .range = 1, .max = 2, .min = 0, .mask = a2b5, .rangeMode = 0, .duration = 0,
            .equal = 0}}}},
        {"Advance", kTypeAdvance, 0, [](auto& d) { tick(control<QRadioButton>(d, 1095)); },
         // Both conditions open as stored: range on the default bus.
         {{kOpBlockA, 0, {.edge = 3, .range = 1, .mask = 0xFFFFFFFF, .duration = 0, .equal = 0}},
          {kOpBlockB, 0, {.edge = 3, .range = 1, .mask = 0xFFFFFFFF, .duration = 0, .equal = 0}},
          {kOpEnableA, 1, {}},
          {kOpEnableB, 1, {}},
          {kOpLogic, 0, {}}}},
        {"Immediately", kTypeImmediately, 0, [](auto&) {}, {{kOpEnableA, 0, {}}, {kOpEnableB, 0, {}}}},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.item);
        // A fresh document per case, so no case sees another's settings or queue.
        CNXDoc doc;
        doc.initialiseSettings(0);
        doc.addDefaultBus();
        // With the default bus at index 0, an added bus becomes index 1, the bus the fill steps
        // choose.
        if (c.busMask)
            doc.lockDisplayData().displayedBuses().AddBus(c.busMask, 0, 1, 2);
        doc.settings().triggerType = kTypeRisingEdge; // so that every page is a change
        // Taken before the dialog exists, because OK changes the settings; the plan must start
        // from the state OK started from.
        const StoredTrigger before = storedTrigger(doc);

        nx::dialogs::CDlgTrigSetup dlg(doc);
        dlg.show();
        clickItem(dlg, c.item);
        // The clicked tree item must select the page of the case's type.
        ASSERT_EQ(dlg.selectedPage(), c.type);
        c.fill(dlg);
        clickOk(dlg);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(doc.settings().triggerType, c.type);

        // What OK handed over, planned against the state before OK.
        const TriggerPlan plan = planTrigger(before, doc.lockDisplayData().displayedBuses(), dlg.pageInputs());
        // Anything other than Applied means the inputs from OK would be refused, and the command
        // list below would be meaningless.
        ASSERT_EQ(plan.result, TriggerResult::Applied);
        ASSERT_EQ(plan.commands.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const Queued& want = c.expected[i];
            const TriggerCommand& got = plan.commands[i];
            EXPECT_EQ(got.opcode, want.opcode) << i;
            // Block commands are checked field by field, and all others by their parameter.
            if (got.opcode == kOpBlockA || got.opcode == kOpBlockB) {
                expectBlock(got.block, want.block, "command " + std::to_string(i));
            } else {
                EXPECT_EQ(got.parameter, want.parameter) << i;
            }
        }

        // And the document received them.
        doc.runDevicePass();
        for (const TriggerCommand& cmd : plan.commands) {
            if (cmd.opcode == kOpBlockA) {
                EXPECT_EQ(words(doc.settings().triggerBlock(0)), words(cmd.block));
            }
            if (cmd.opcode == kOpBlockB) {
                EXPECT_EQ(words(doc.settings().triggerBlock(1)), words(cmd.block));
            }
            if (cmd.opcode == kOpEnableA) {
                EXPECT_EQ(doc.settings().triggerAEnable, cmd.parameter);
            }
            if (cmd.opcode == kOpEnableB) {
                EXPECT_EQ(doc.settings().triggerBEnable, cmd.parameter);
            }
        }
    }
}
