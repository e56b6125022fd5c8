// The Decoded Packets search box takes a filter expression: typed with real
// key presses, the rows shown are the ones the expression chooses, the
// status line says "N of M frames" or what is wrong with the expression,
// plain words still search the texts, and the CSV export writes the rows
// shown.
#include <nx/decoders/CPacketPane.h>
#include <nx/decoders/PacketModel.h>
#include <nx/decoders/PacketTable.h>
#include <nx/filter/Matcher.h>
#include <nx/sim/signals.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace nx::decoders;
namespace ch = nx::sim::channel;

constexpr std::int32_t kRate2M = 17; // 2 MS/s
// 100,000 samples at 2 MS/s is 50 ms of signal.
constexpr std::uint32_t kSamples = 100'000;

// Same polling helper as the Find tests: every 20 ms with events processed, checked once more at
// the deadline.
template <typename Pred>
bool waitUntil(Pred pred, int ms = 8000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        QTest::qWait(20);
    return pred();
}

// Builds a capture from the simulated signal levels and decodes I2C and UART from it. It shows the
// table in a pane and keeps the samples and table, so each test can compare the pane with the
// filter run directly.
class FilterPane : public ::testing::Test {
protected:
    void SetUp() override
    {
        samples_.reset(new std::uint32_t[kSamples]);
        for (std::uint32_t i = 0; i < kSamples; ++i)
            samples_[i] = nx::sim::signalLevels(static_cast<std::int64_t>(i) * 500'000);
        DecoderSettings s;
        s.iic.enabled = 1;
        s.iic.sclChannel = ch::kI2cScl;
        s.iic.sdaChannel = ch::kI2cSda;
        s.uart.enabled = 1;
        s.uart.baudIndex = 9; // 115200
        s.uart.txEnabled = 1;
        s.uart.txChannel = ch::kUartTx;
        // Decoded with trigger sample 500; the same trigger is given to showResult and to
        // expected().
        table_ = PacketTable::decode(std::span<const std::uint32_t>(samples_.get(), kSamples), kRate2M, 500,
                                     packetLines(s, kRate2M).lines);
        pane_.resize(900, 500);
        pane_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane_));
        pane_.showResult({table_, {}, samples_, kSamples, kRate2M, 500});
        // More than 100 rows, so every filter below has frames to choose among.
        ASSERT_GT(pane_.model()->rowCount(), 100);
    }

    // Types the text into the search box (replacing what is there) and
    // waits for the table.
    void type(const QString& text)
    {
        QLineEdit* box = pane_.searchBox();
        box->setFocus();
        // Ctrl+A then Delete replaces whatever the box holds, using real keys, before typing.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
        // Waits until the status no longer says "Searching" and the box holds exactly the typed
        // text, so an earlier result is not mistaken for this one.
        ASSERT_TRUE(waitUntil([&] {
            const QString s = pane_.statusText();
            return !s.startsWith(QStringLiteral("Searching")) && pane_.searchBox()->text() == text;
        }));
        QTest::qWait(50);
    }

    std::vector<std::uint32_t> expected(const char* text)
    {
        // The expected rows come from filterRows on the same table, samples, period and trigger
        // the pane was given.
        nx::filter::Error e;
        const auto rows = nx::filter::filterRows(
            text, {table_.get(), std::span<const std::uint32_t>(samples_.get(), kSamples), 500e-9, 500, -1}, e);
        EXPECT_TRUE(rows) << e.describe();
        return rows ? *rows : std::vector<std::uint32_t>{};
    }

    // Maps each shown row back to its table index, in the model's order, so the result compares
    // directly with expected().
    std::vector<std::uint32_t> shown()
    {
        std::vector<std::uint32_t> out;
        for (int r = 0; r < pane_.model()->rowCount(); ++r) {
            // The shown row's frame by its first sample and decoder.
            const auto key = pane_.model()->keyAt(r);
            // A linear search per row. The first table entry with the same start, decoder and role
            // is taken.
            for (std::size_t t = 0; t < table_->size(); ++t)
                if (table_->start(t) == key.start && table_->line(t).decoder == key.decoder &&
                    table_->line(t).role == key.role) {
                    out.push_back(static_cast<std::uint32_t>(t));
                    break;
                }
        }
        return out;
    }

    std::shared_ptr<std::uint32_t[]> samples_;
    std::shared_ptr<const PacketTable> table_;
    CPacketPane pane_;
};

TEST_F(FilterPane, AnExpressionChoosesTheRowsAndTheStatusCountsThem)
{
    const QString total = QString::number(table_->size());
    // Covers flags, value ranges, gaps and pulse widths; each must choose at least one frame, so
    // an empty table cannot pass the comparison.
    for (const char* text : {"has NACK", "kind == data && value in 0x61..0x7A", "decoder == UART && gap > 100us",
                             "kind == data && pulse(A2, low) < 9us", "kind == data && pulse(A2, low) > 0ns"}) {
        type(QString::fromLatin1(text));
        const auto rows = expected(text);
        ASSERT_FALSE(rows.empty()) << text;
        EXPECT_EQ(shown(), rows) << text;
        // The status gives the chosen count against all frames, for example "12 of 340 frames".
        EXPECT_EQ(pane_.statusText(), QStringLiteral("%1 of %2 frames").arg(rows.size()).arg(total)) << text;
    }
}

// A faulty expression filters nothing: every row stays, and the status carries a "filter:" message
// with the column.
TEST_F(FilterPane, AFaultyExpressionShowsEveryRowAndSaysWhereItIsWrong)
{
    type(QStringLiteral("kind = data"));
    EXPECT_EQ(pane_.model()->rowCount(), static_cast<int>(table_->size()));
    EXPECT_TRUE(pane_.statusText().contains(QStringLiteral("filter: column 6: expected '=='")))
        << pane_.statusText().toStdString();
    type(QStringLiteral("has NAK"));
    EXPECT_TRUE(pane_.statusText().contains(QStringLiteral("unknown flag 'NAK'"))) << pane_.statusText().toStdString();
    // Mended, the message goes.
    type(QStringLiteral("has NACK"));
    // Once the expression parses again, the status drops the "filter:" message.
    EXPECT_FALSE(pane_.statusText().contains(QStringLiteral("filter:")));
}

TEST_F(FilterPane, PlainWordsStillSearchTheTexts)
{
    // A plain word goes to the table's text search, not to the filter.
    type(QStringLiteral("nack"));
    const auto rows = table_->find("nack");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(shown(), rows);
    // A field name alone is a word, not an expression.
    type(QStringLiteral("data"));
    EXPECT_EQ(shown(), table_->find("data"));
}

TEST_F(FilterPane, TheExportHoldsTheRowsShown)
{
    type(QStringLiteral("has NACK"));
    // The rows the pane should be showing, worked out directly.
    const auto rows = expected("has NACK");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nack.csv"));
    ASSERT_TRUE(pane_.exportCsvTo(path));
    std::ifstream in(path.toStdString());
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    // One header line plus one line per shown row; each data line must mention NACK.
    ASSERT_EQ(lines.size(), rows.size() + 1);
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_NE(lines[i].find("NACK"), std::string::npos) << lines[i];
}

} // namespace

int main(int argc, char** argv)
{
    // Tests run offscreen unless a platform is already set.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
