// The Compare With dialog, driven with real clicks and key presses: the
// alignment and tolerance typed, the rows a result gives, and a click on a
// row asking for its sample.
#include <nx/compare/CompareDialog.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using nx::compare::Align;
using nx::compare::CompareDialog;

namespace {

template <typename T> T* child(QWidget& w, const char* name)
{
    // Looks the widget up by object name. A missing one is recorded as a failure and null is
    // returned.
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

void typeInto(QLineEdit* edit, const QString& text)
{
    // The double click gives the edit the focus. Ctrl+A and Delete then clear what was there, so
    // the typed text replaces it rather than adding to it.
    QTest::mouseDClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Chooses row `index` of a combo box with the keyboard.
void chooseWithKeys(QComboBox* box, int index)
{
    // Home selects the first row whatever was current, so index counts from row 0.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
}

QPoint cellCentre(QTableWidget* t, int row, int column)
{
    // visualRect is in viewport coordinates, so the point is for clicks sent to t->viewport().
    return t->visualRect(t->model()->index(row, column)).center();
}

class CompareDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog_ = std::make_unique<CompareDialog>();
        // The window must be exposed before the test goes on, so that the simulated clicks and
        // keys reach real, laid-out widgets.
        dialog_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    }
    std::unique_ptr<CompareDialog> dialog_;
};

} // namespace

TEST_F(CompareDialogTest, AlignmentIsChosenAndTypedAndAFaultyOffsetIsSaid)
{
    auto* align = child<QComboBox>(*dialog_, "compareAlign");
    auto* offset = child<QLineEdit>(*dialog_, "compareOffset");
    auto* tolerance = child<QSpinBox>(*dialog_, "compareTolerance");
    auto* run = child<QPushButton>(*dialog_, "compareRun");
    QSignalSpy requested(dialog_.get(), &CompareDialog::compareRequested);

    // The trigger by default, the offset box off until an offset is chosen.
    EXPECT_EQ(dialog_->alignment().mode, Align::Trigger);
    EXPECT_FALSE(offset->isEnabled());
    // In the alignment box, row 0 is Trigger, row 1 is Start and row 2 is Offset.
    chooseWithKeys(align, 1);
    EXPECT_EQ(dialog_->alignment().mode, Align::Start);
    EXPECT_FALSE(offset->isEnabled());

    const struct {
        const char* typed;
        bool ok;
        std::int64_t offset;
    } cases[] = {{"-250", true, -250}, {"12", true, 12}, {"1.5", false, 0}, {"x", false, 0}, {"", false, 0}};
    chooseWithKeys(align, 2);
    ASSERT_TRUE(offset->isEnabled());
    for (const auto& c : cases) {
        typeInto(offset, QString::fromLatin1(c.typed));
        // ok starts as the opposite of the expected value, so the check passes only if alignment()
        // writes it.
        bool ok = !c.ok;
        const nx::compare::Alignment a = dialog_->alignment(&ok);
        EXPECT_EQ(ok, c.ok) << c.typed;
        EXPECT_EQ(a.mode, Align::Offset) << c.typed;
        // A decimal, a letter or an empty box gives ok false and offset 0, while the mode stays
        // Offset.
        EXPECT_EQ(a.offset, c.offset) << c.typed;
    }

    tolerance->setFocus();
    // Ctrl+A selects the spin box's text, so the typed 3 replaces the value rather than being
    // appended.
    QTest::keyClick(tolerance, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(tolerance, QStringLiteral("3"));
    EXPECT_EQ(dialog_->tolerance(), 3u);

    typeInto(child<QLineEdit>(*dialog_, "comparePath"), QStringLiteral("  /tmp/other.nxc "));
    // The spaces around the typed path are trimmed.
    EXPECT_EQ(dialog_->path(), QStringLiteral("/tmp/other.nxc"));
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_EQ(requested.count(), 1);
}

TEST_F(CompareDialogTest, RowsListChannelsThenFramesAndAClickAsksForTheirSample)
{
    nx::compare::Result result;
    result.first = 10;
    result.end = 2000;
    // Each entry gives channel, differing, firstDifference and stretches. The rows show the
    // channel's label, the differing count and the first differing sample.
    result.channels = {{0, 4, 120, {}}, {7, 1, 1500, {}}, {31, 1880, 100, {}}};
    const std::vector<nx::compare::FrameRow> frames = {{true, 700, QStringLiteral("UART Data 0x41")},
                                                       {false, 900, QStringLiteral("UART Data 0x42")}};
    dialog_->showResult(result, frames);
    QTableWidget* t = dialog_->table();
    // Three channel rows come first, then one row for each frame.
    ASSERT_EQ(t->rowCount(), 5);
    const QStringList expected[] = {
        {QStringLiteral("A0"), QStringLiteral("4"), QStringLiteral("120")},
        {QStringLiteral("B3"), QStringLiteral("1"), QStringLiteral("1500")},
        {QStringLiteral("B15"), QStringLiteral("1880"), QStringLiteral("100")},
        {QStringLiteral("Only here: UART Data 0x41"), QString(), QStringLiteral("700")},
        {QStringLiteral("Only there: UART Data 0x42"), QString(), QStringLiteral("900")},
    };
    // A frame row's middle column is empty. true gives "Only here:" and false gives "Only there:".
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(t->item(r, c)->text(), expected[r][c]) << r << "," << c;
    // Each caption and each text shows whole, not cut off.
    const QHeaderView* header = t->horizontalHeader();
    // Only the first two columns are measured, checking their header captions and every cell text.
    for (int c = 0; c < 2; ++c) {
        const QString caption = t->horizontalHeaderItem(c)->text();
        EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(caption)) << caption.toStdString();
        for (int r = 0; r < 5; ++r)
            EXPECT_GE(t->columnWidth(c), t->fontMetrics().horizontalAdvance(expected[r][c])) << r << "," << c;
    }
    EXPECT_TRUE(dialog_->message().contains(QStringLiteral("3 channel(s) differ"))) << dialog_->message().toStdString();

    QSignalSpy chosen(dialog_.get(), &CompareDialog::sampleChosen);
    const std::pair<int, quint64> clicks[] = {{1, 1500}, {2, 100}, {4, 900}, {0, 120}};
    for (const auto& [row, sample] : clicks) {
        // The click lands in the middle column, yet the signal carries the row's sample from the
        // third column: the first difference for a channel, the frame's sample for a frame.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(t, row, 1));
        ASSERT_EQ(chosen.count(), 1) << row;
        EXPECT_EQ(chosen.takeFirst()[0].toULongLong(), sample) << row;
    }

    // Captures that agree leave the list empty and say so; a message also empties it.
    dialog_->showResult({0, 10, 2000, {}}, {});
    EXPECT_EQ(t->rowCount(), 0);
    EXPECT_EQ(dialog_->message(), QStringLiteral("The captures agree on samples 10 to 1999."));
    // An empty range (first == end) gives a message starting "No sample" instead of the agreement
    // text.
    dialog_->showResult({0, 0, 0, {}}, {});
    EXPECT_TRUE(dialog_->message().startsWith(QStringLiteral("No sample"))) << dialog_->message().toStdString();
    dialog_->showResult(result, {});
    // A message replaces the rows of the earlier result.
    dialog_->showMessage(QStringLiteral("gone.nxc: no such file"));
    EXPECT_EQ(t->rowCount(), 0);
    EXPECT_EQ(dialog_->message(), QStringLiteral("gone.nxc: no such file"));
    // With no rows, a click in the table emits nothing.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(chosen.count(), 0);
}

TEST_F(CompareDialogTest, AKeptCaptureIsChosenInsteadOfAFileAndStaysChosenWhileListed)
{
    auto* source = child<QComboBox>(*dialog_, "compareSource");
    auto* path = child<QLineEdit>(*dialog_, "comparePath");
    auto* browse = child<QPushButton>(*dialog_, "compareBrowse");
    EXPECT_EQ(dialog_->historySerial(), 0u);
    // Entries are given as serial and label, newest first. The box lists the file entry first,
    // then one row for each entry.
    dialog_->setHistory({{9, QStringLiteral("nine")}, {7, QStringLiteral("seven")}});
    ASSERT_EQ(source->count(), 3);
    // Serial 0 stands for the file, which stays chosen until an entry is.
    EXPECT_EQ(dialog_->historySerial(), 0u); // the file until an entry is chosen
    EXPECT_TRUE(path->isEnabled());

    // Row 2 is the second history entry, serial 7. Choosing it switches off the path box and the
    // Browse button.
    chooseWithKeys(source, 2);
    EXPECT_EQ(dialog_->historySerial(), 7u);
    EXPECT_FALSE(path->isEnabled());
    EXPECT_FALSE(browse->isEnabled());

    // A newer capture arrives: the chosen one stays chosen.
    dialog_->setHistory({{10, QStringLiteral("ten")}, {9, QStringLiteral("nine")}, {7, QStringLiteral("seven")}});
    EXPECT_EQ(dialog_->historySerial(), 7u);
    EXPECT_EQ(source->currentText(), QStringLiteral("seven"));
    // It is evicted: back to the file.
    dialog_->setHistory({{10, QStringLiteral("ten")}});
    EXPECT_EQ(dialog_->historySerial(), 0u);
    EXPECT_TRUE(path->isEnabled());
    EXPECT_TRUE(browse->isEnabled());
}

// The application lives in main so that it goes before the statics it uses.
int main(int argc, char** argv)
{
    // Uses the offscreen platform unless the caller chose another, so the dialogs show without a
    // display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
