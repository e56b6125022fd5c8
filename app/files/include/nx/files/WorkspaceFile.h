#pragma once
// The workspace file (.wnx) as plain records, field for field in file
// order. The file is binary, little-endian and packed; text fields are 128
// bytes of UTF-16LE (at most 63 code units and a NUL). Nothing here knows
// the document or the view: the binding (WorkspaceBinding.h) moves these
// records to and from their owners.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nx::files {

// The header text; the only version mark the file has.
inline constexpr char16_t kWorkspaceHeader[] = u"NX7316L Ver 1.0.3";

inline constexpr std::size_t kTextFieldBytes = 128;
inline constexpr std::size_t kTextFieldUnits = 64;
inline constexpr std::size_t kTextMaxUnits = 63;

inline constexpr std::size_t kBusRecordBytes = 511;
inline constexpr std::size_t kMarkRecordBytes = 140;
inline constexpr std::size_t kMeasurementRecordBytes = 20;
inline constexpr std::size_t kI2cBlockBytes = 172;
inline constexpr std::size_t kSpiBlockBytes = 324;
inline constexpr std::size_t kUartBlockBytes = 320;
// A file without bus records, marks and measurements.
inline constexpr std::size_t kWorkspaceBaseBytes = 5296;

inline constexpr std::size_t workspaceFileSize(std::size_t buses, std::size_t marks, std::size_t measurements)
{
    return kWorkspaceBaseBytes + kBusRecordBytes * buses + kMarkRecordBytes * marks +
           kMeasurementRecordBytes * measurements;
}

// One member entry of a bus record, 10 bytes; `reserved` comes first.
struct WorkspaceMember {
    std::uint16_t reserved = 0;
    std::uint16_t channel = 0;
    std::uint8_t onScreen = 0;
    std::int32_t rowTop = 0;
    std::uint8_t selected = 0;
    bool operator==(const WorkspaceMember&) const = default;
};

// One bus record, 511 bytes.
struct WorkspaceBus {
    std::uint32_t channelMask = 0;
    std::uint16_t displayOrder = 0;
    std::uint16_t displayStyle = 1;
    std::uint32_t displayFormat = 2;
    std::int32_t id = 0;
    std::u16string name;
    std::uint32_t memberCount = 0;
    std::uint8_t expanded = 0;
    std::int32_t analogHeight = 20; // as stored: the height rule is the binding's
    std::uint8_t onScreen = 0;
    std::uint8_t selected = 0;
    std::uint32_t color = 0;
    std::int32_t isIicData = 0;
    std::int32_t isUartRx = 0;
    std::int32_t isUartTx = 0;
    std::int32_t isSpiMosi = 0;
    std::int32_t isSpiMiso = 0;
    std::int32_t isSpiClock = 0;
    std::int32_t isSpiCs = 0;
    std::int32_t isUserBus = 1;
    std::array<WorkspaceMember, 32> members{}; // all 32 entries are stored
    bool operator==(const WorkspaceBus&) const = default;
};

// One mark, 140 bytes.
struct WorkspaceMark {
    std::uint32_t color = 0;
    std::u16string name;
    std::int32_t id = 0;
    std::int32_t position = 0;
    bool operator==(const WorkspaceMark&) const = default;
};

// One measurement, 20 bytes, in the file's own field order.
struct WorkspaceMeasurement {
    std::int32_t fromMarkId = 0;
    std::int32_t serial = 0;
    std::int32_t channel = 0;
    std::int32_t toMarkId = 0;
    std::int32_t type = 0;
    bool operator==(const WorkspaceMeasurement&) const = default;
};

// I2C decoder settings, 172 bytes, in file order; members start at the
// decoder's defaults.
struct WorkspaceI2c {
    std::u16string name = u"I2C Data";
    std::int32_t sclChannel = 0;
    std::int32_t sdaChannel = 2;
    std::int32_t dataFormat = 2; // 0 ASCII, 1 Decimal, 2 Hex
    std::int32_t enabled = 0;
    std::int32_t sclRecordId = -1;
    std::int32_t sdaRecordId = -1;
    std::uint32_t dataColor = 0x0000FF00;
    std::uint32_t startColor = 0x0000FFFF;
    std::uint32_t stopColor = 0x000000FF;
    std::uint32_t ackColor = 0x00FFFFFF;
    std::uint32_t rwColor = 0x00FFFF00;
    bool operator==(const WorkspaceI2c&) const = default;
};

// SPI decoder settings, 324 bytes, in file order.
struct WorkspaceSpi {
    std::int32_t enabled = 0;
    std::uint16_t frameLengthIndex = 4;
    std::uint16_t transModeIndex = 1; // 0 LSB, 1 MSB
    std::int32_t dataFormat = 2;
    std::int32_t mosiEnabled = 1;
    std::int32_t misoEnabled = 0;
    std::int32_t csUsed = 1;
    std::u16string mosiName = u"MOSI Out";
    std::u16string misoName = u"MISO In";
    std::uint32_t mosiColor = 0x0000FF00;
    std::uint32_t misoColor = 0x0000FFFF;
    std::int32_t mosiChannel = 0;
    std::int32_t misoChannel = 2;
    std::int32_t mosiRecordId = -1;
    std::int32_t misoRecordId = -1;
    std::int32_t clockRecordId = -1;
    std::int32_t csRecordId = -1;
    std::int32_t clockChannel = 4;
    std::int32_t csChannel = 6; // 32: no chip select (csUsed 0)
    std::uint16_t spiMode = 0;
    std::uint16_t csActiveHigh = 0;
    bool operator==(const WorkspaceSpi&) const = default;
};

// UART decoder settings, 320 bytes, in file order.
struct WorkspaceUart {
    std::int32_t enabled = 0;
    std::uint16_t baudIndex = 5;
    std::uint16_t dataLengthIndex = 3;
    std::uint16_t parityIndex = 0;
    std::uint16_t transModeIndex = 0;
    std::uint16_t stopIndex = 0;
    std::int32_t dataFormat = 2;
    std::uint32_t startColor = 0x0000FFFF;
    std::uint32_t parityColor = 0x00FFFF00;
    std::uint32_t stopColor = 0x000000FF;
    std::uint16_t reverse = 0;
    std::int32_t rxEnabled = 0;
    std::int32_t txEnabled = 1;
    std::u16string rxName = u"RXD Data";
    std::u16string txName = u"TXD Data";
    std::uint32_t rxColor = 0x0000FF00;
    std::uint32_t txColor = 0x0000FF00;
    std::int32_t rxChannel = 0;
    std::int32_t txChannel = 2;
    std::int32_t rxRecordId = -1;
    std::int32_t txRecordId = -1;
    bool operator==(const WorkspaceUart&) const = default;
};

// A decoder of the decoder framework, kept in the extension block that
// follows the fields above: its text form, band colour and whether it is on.
struct WorkspaceDecoder {
    std::string spec;
    std::uint32_t color = 0x0000FF00;
    std::uint8_t enabled = 1;
    bool operator==(const WorkspaceDecoder&) const = default;
};

// The whole file. Members start at the values of a fresh analyzer, so a
// default-constructed record describes the set-up before anything is added.
struct WorkspaceFile {
    std::uint32_t backgroundColor = 0;
    std::uint16_t showGrid = 1;
    std::uint8_t showMarks = 1;
    std::uint8_t showTrigger = 1;
    std::uint16_t rateIndex = 17;
    std::uint16_t depthIndex = 0;
    double thresholdA = 1.5;
    double thresholdB = 1.5;
    std::uint16_t preTriggerPercent = 50;
    std::uint16_t triggerAEnable = 0;
    std::uint16_t triggerBEnable = 0;
    std::uint16_t triggerLogic = 0;
    std::array<std::int32_t, 12> triggerBlockA{};
    std::array<std::int32_t, 12> triggerBlockB{};
    std::uint32_t singleCapture = 0;
    std::array<std::uint16_t, 4> triggerDialogSelections{};
    std::uint16_t triggerType = 7;
    std::vector<WorkspaceBus> buses;
    // Entry j is the channel whose name is names[j]; the writer stores
    // A0..A15, B0..B15 (channels 0, 2, ..., 30, 1, 3, ..., 31).
    std::array<std::int16_t, 32> channelOrder = defaultChannelOrder();
    std::array<std::u16string, 32> names = defaultNames();
    std::uint32_t centreSample = 1024;
    std::uint32_t firstVisibleRow = 0;
    std::uint32_t deviceConnected = 0;
    double zoomFactor = 2.0;
    double zoom = 1.0;
    std::uint32_t selectedRecord = 0xFFFFFFFFu;
    std::uint16_t runState = 1;
    std::vector<WorkspaceMark> marks;
    std::vector<WorkspaceMeasurement> measurements;
    WorkspaceI2c i2c;
    WorkspaceSpi spi;
    WorkspaceUart uart;
    // After the last field above, in a tagged extension block that readers
    // of the fields above skip; written only when it holds something.
    std::vector<WorkspaceDecoder> decoders;

    bool operator==(const WorkspaceFile&) const = default;

    static std::array<std::int16_t, 32> defaultChannelOrder();
    static std::array<std::u16string, 32> defaultNames(); // "A0", "A1", ..., "B15"
};

// The 128 bytes of a text field: the first 63 code units (one fewer when
// the 63rd would be the first half of a surrogate pair), a NUL, zeros.
std::array<char16_t, kTextFieldUnits> encodeTextField(std::u16string_view text);
// The text up to the first NUL, or all 64 code units when there is none.
std::u16string decodeTextField(const std::array<char16_t, kTextFieldUnits>& units);

} // namespace nx::files
