/*
 * Builds the nxcli help text: a fixed description of every command and option, with one generated
 * block that lists each registered protocol decoder and its settings. form turns one setting
 * description into a KEY=VALUE placeholder. protocolUsage walks the protocol registry and wraps
 * those placeholders into lines of at most 79 columns under each protocol's name. usageText
 * splices that block into the Decoders section of the fixed text. The protocol lines are read from
 * registry() on every call, so a protocol or setting listed there appears in the help without any
 * change to the fixed text.
 */
#include "options.h"

#include <nx/protocols/registry.h>

#include <algorithm>
#include <cstdio>

namespace nx::cli {
namespace {

// Renders one setting as the placeholder the help shows, KEY=VALUE, where VALUE is a word for the
// kind of value, a numeric range or the list of choices. A setting that is not required is wrapped
// in brackets, with its fallback in parentheses when there is one. For example, an optional
// integer key bits with min 5, max 16 and fallback 8 comes out as [bits=5..16 (8)].
std::string form(const nx::protocols::SettingSpec& s)
{
    using nx::protocols::SettingType;
    // Prints a bound with no decimals; %.0f rounds to the nearest whole number, so 7.6 shows as 8,
    // and snprintf cuts the text to the 32-byte buffer rather than writing past it.
    auto number = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return std::string(buf);
    };
    // Stays empty for a type the switch does not name, which gives just KEY=.
    std::string value;
    // Every type maps to a fixed word except Integer and Choice, whose VALUE is built from the
    // spec's bounds or choices.
    switch (s.type) {
    case SettingType::Channel: value = "CH"; break;
    case SettingType::Channels: value = "CH+CH+..."; break;
    // A range at most 1000 wide is spelled out, so min 0 and max 3 give 0..3; a wider one, such as
    // 0..65535, shows only as N.
    case SettingType::Integer: value = s.max - s.min <= 1000 ? number(s.min) + ".." + number(s.max) : "N"; break;
    case SettingType::Time: value = "TIME"; break;
    case SettingType::Instance: value = "NAME"; break;
    case SettingType::Text: value = "TEXT"; break;
    case SettingType::Number: value = "NUMBER"; break;
    // Choices are joined with | in their stored order, so none, odd and even give none|odd|even;
    // an empty list leaves VALUE empty.
    case SettingType::Choice:
        for (const std::string& c : s.choices)
            value += (value.empty() ? "" : "|") + c;
        break;
    }
    std::string text = s.key + "=" + value;
    // Only an optional setting gets brackets, and its fallback goes inside them only when that
    // fallback is not empty. Both [mode=0..3] and [mode=0..3 (0)] can occur, while a required
    // setting never shows its fallback.
    if (!s.required)
        text = "[" + text + (s.fallback.empty() ? "" : " (" + s.fallback + ")") + "]";
    return text;
}

// One line a protocol, wrapped under its name; made from the descriptions.
std::string protocolUsage()
{
    // The fixed --decoder entry comes first, in the layout of the rest of the help. The generated
    // protocol lines follow it and indent their continuation lines by 16 columns instead.
    std::string out = "  --decoder PROTOCOL:KEY=VALUE,...\n"
                      "                      A decoder of the framework; repeat for more, several of\n"
                      "                      one protocol too. Every one also takes name=TEXT (its\n"
                      "                      Decoder column; default the protocol's name, then CAN2,\n"
                      "                      ...) and glitch=TIME (pulses narrower are ignored, e.g.\n"
                      "                      300ns). A stacked decoder reads the frames of the decoder\n"
                      "                      named by on=NAME, given before it. One that also lists\n"
                      "                      lines takes on=NAME or the lines, not both; with lines\n"
                      "                      it runs the decoder below itself.\n";
    // Protocols appear in the order registry() yields them, one block each; nothing here sorts or
    // filters them.
    for (const nx::protocols::Protocol* p : nx::protocols::registry()) {
        std::string line = "    " + p->id;
        // The name is indented four columns and padded with spaces to 16 columns, so the first
        // placeholder lines up with the continuation lines. A name that already reaches 16 columns
        // still gets one space after it. For the id can, the line is four spaces, can and nine
        // spaces, 16 characters in all.
        line.resize(std::max<std::size_t>(line.size() + 1, 16), ' ');
        // width always equals line.size(), including the trailing space after the last
        // placeholder.
        std::size_t width = line.size();
        for (const auto& s : p->settings) {
            const std::string f = form(s);
            // Wraps when the next placeholder would end past column 79: at width 70, a
            // 10-character placeholder would reach 80. The width > 16 test keeps a placeholder on
            // a continuation line that holds nothing past the indent, so an overlong placeholder
            // is written out long rather than after an empty line. An id of 12 or more characters
            // already makes width exceed 16, so its first placeholder may wrap and leave the name
            // alone on its line.
            if (width + f.size() > 79 && width > 16) {
                // Drops the trailing space so no output line ends in a blank; line holds at least
                // 15 characters here, so pop_back never runs on an empty string.
                line.pop_back();
                out += line + "\n";
                // Continuation lines start at column 16, under the first placeholder of the name
                // line.
                line = std::string(16, ' ');
                width = line.size();
            }
            // Each placeholder is followed by one space, counted in width, so the next wrap test
            // measures the whole line.
            line += f + " ";
            width += f.size() + 1;
        }
        // Removes the last trailing space. A protocol with no settings loses one padding space
        // instead and prints only its indented name.
        line.pop_back();
        out += line + "\n";
    }
    return out;
}

} // namespace

// Returns the whole help as one string ending in a newline; nothing is printed here.
std::string usageText()
{
    // Two raw string literals keep the quotes and backslashes of the text as written, and
    // protocolUsage() is concatenated between them so its lines sit after --spi and before the
    // script decoder entry. The generated block always ends in a newline, so the second literal
    // starts on a fresh line. Apart from the protocol lines, the option names, defaults and exit
    // statuses here are fixed text and are not taken from the code that uses them.
    return R"(Usage: nxcli [--demo[=N] [--demo-scene NAME]] [--device I] COMMAND [SETTINGS] [OPTIONS]

Headless front end of the Velmora7316L logic analyzer software.

Commands:
  scan       List the instruments found, one line each.
  frame      Run the start-up sequence with the given settings and print the
             84-byte configuration image the instrument received (hex, 16 bytes
             a line).
  capture    Take one capture and write it to --out FILE: .csv or .txt (the data
             export file), .vcd (Value Change Dump of the 32 channels), .nxc
             (the capture file, as NX's Save Capture writes it) or .sr (a
             session file of the open-source analyzer tools: 32 channels in
             4-byte samples, A0, B0, A1, B1, ..., named as set up). With
             --until: take captures until one holds a match of a filter
             expression and write that one.
  render     Take one capture and draw the waveform view (ruler, rows of the
             buses, grid, trigger line, marks M1 and M2) into --out FILE:
             .png; .bmp (a Windows bitmap, 32 bits per pixel); or .pdf (the
             printed page: caption, date, name column and waveforms, A4
             landscape).
  measure    Print the measurement pane's lines, one per measurement, for one
             capture taken with the settings, or for the capture read back
             from a file with --in FILE (a capture file, a data export or a
             value change dump).
  workspace show FILE
             Print every field of the workspace file FILE (.wnx) as JSON.
  workspace resave IN OUT
             Load the workspace file IN as Load WorkSpace does (thresholds
             limited to -6..6 V, a negative bus id replaced, capturing on)
             and save the result as OUT as Save WorkSpace does.
  decode     Take one capture and print every frame of the decoders below as
             CSV (Start,End,Decoder,Kind,Value,Flags; Start and End are sample
             numbers), in time order, on standard output or into --out FILE.
             Without --i2c, --uart, --spi or --decoder: the decoders on in the
             --workspace file, or in the set-up a capture file (--in) keeps.
             With --table: the Decoded Packets pane's CSV instead
             (Time,Sample,Decoder,Line,Kind,Value,Flags).
  stats      Take one capture (or read one back with --in) and print the
             timing statistics of one channel (--channel) as JSON: edges,
             high and low pulse widths, periods, frequency and duty cycle.
  compare A B
             Compare two captures read from files (any kind --in reads) and
             print a line "CH DIFFERING FIRST" for each channel that differs:
             its label, the number of samples that differ and the first of
             them (a sample number of A). Nothing when they agree.

Instrument:
  --demo[=N]          Use N simulated instruments (default 1) at device indexes
                      0..N-1 instead of real hardware. Captures take the time
                      their rate and depth imply.
  --demo-scene NAME   With --demo: the signals the simulated instruments carry:
                      default (clocks, a counter, I2C, UART and SPI),
                      protocols (CAN, LIN, 1-Wire, Manchester, parallel and I2S
                      traffic besides I2C, UART and SPI, with a few faults),
                      intermittent (the default scene with a status line on
                      B14, UART 115200 baud, whose word is now and then a
                      fault: 0xEE with a framing error) or buses (SWD, JTAG,
                      MDIO, low speed USB, Modbus RTU, SMBus, SPI flash and
                      EEPROM traffic, with a few faults).
  --device I          Device index 0..31 (default: the first instrument found).
  --virtual-clock     With --demo: run the simulated instrument on a virtual
                      clock, so captures complete at once (for tests). The
                      environment variable NXCLI_VIRTUAL_CLOCK=1 does the same.

Settings (frame, capture, render, measure, decode, stats):
  --workspace FILE    Start from the set-up of the workspace file FILE (.wnx):
                      capture and trigger settings, buses, channel names, marks,
                      view options, zoom and position. The settings below
                      still apply on top of it.
  --rate LABEL|INDEX  Sample rate, e.g. 2MS/s, 400MS/s, "CLKA Rise" or 0..38.
  --depth LABEL|INDEX Sample depth: 2K, 10K, 20K, 100K, 200K, 1M, 2M, 10M, 20M,
                      64M, or 0..9.
  --threshold-a V     Threshold of channel group A in volts (clamped to -6..6).
  --threshold-b V     Threshold of channel group B in volts (clamped to -6..6).
  --pre PERCENT       Share of the depth before the trigger, 5..95.
  --trigger T         rise:CH | fall:CH | edge:CH          edge on one channel
                      data:MASK=VALUE                      bus value
                      delay:MASK=VALUE,SAMPLES             bus value held for SAMPLES
                      data-edge:MASK=VALUE,CH,rise|fall|edge   value and edge
                      advance:MODE/A-CONDITIONS[/B-CONDITIONS]  two conditions
                      immediate                            no trigger condition
                      CH is a channel label (A0..A15, B0..B15). MASK and VALUE
                      are 1010b (binary), 1Fh (hex) or decimal; VALUE's bit k is
                      the k-th channel of MASK counted A0, B0, A1, B1, ...

  Advance trigger: MODE is only-a, only-b, either or both (both: A and B hold
  on the same sample). Each CONDITIONS list is comma-separated, each part at
  most once; a list left out, empty or "-" switches every part off:
    data:MASK:RANGE:MIN..MAX        the value of the channels of MASK
    duration:RANGE:MIN..MAX         samples the data condition holds (needs data)
    edge:CH:rise|fall|edge|none     an edge of one channel
    equal:MASK:next|current|previous:VALUE
                                    the next, current or previous value of
                                    the channels of MASK equals VALUE
  RANGE is max (equal to MAX), min-or-max (equal to either), outside or
  inside (the range MIN..MAX); a single number stands for MAX with MIN 0.
  Examples: --trigger advance:both/edge:A3:rise,data:0Fh:inside:3..9/-
            --trigger advance:either/edge:B2:fall/equal:FF00h:current:40h

Buses and names (capture, render):
  --bus NAME=CH,CH,...    A bus of those channels, e.g. --bus Data=A0,A1,A2.
                      Repeatable; the buses given replace the default bus (all
                      32 channels), in the order given. A bus's value bits
                      follow A0..A15 then B0..B15 whatever order is written.
  --name CH=TEXT      Name of a channel, e.g. --name A0=SCL. Repeatable.
                      Names hold at most 63 UTF-16 code units.

Measure (and decode --in, stats --in):
  --in FILE           Read the capture from FILE instead of the instrument. The
                      kind is told by the content (else by the extension):
                      a capture file (.nxc) as saved; a data export (.csv,
                      .txt), whose rate and trigger sample come from line 2
                      and whose sample words are rebuilt from the member
                      columns, matched to channels by their names (A0..B15);
                      a value change dump (.vcd), whose one-bit signals and
                      the bits of its vectors go to the channels of the same
                      name or label, the rest to the free channels in order,
                      at the rate its comment names or else the slowest rate
                      that keeps every change on its own sample; a session
                      file (.sr), whose channels go to the channels of the
                      same name or label, the rest to the free channels in
                      order, at its rate or else the slowest faster one.
  --mark NAME=SAMPLE  A mark at SAMPLE (repeat for more marks, in order). Without
                      --mark: M1 at 904 and M2 at 1144.
  --measurement TYPE:FROM:TO[:CH]
                      TYPE is interval, rate, transitions or cycles; FROM and TO
                      are mark names or T (the centre sample); CH, a channel
                      label, is needed by transitions and cycles. Repeat for
                      more. Without it: interval M1 to M2 and cycles of A0.
  --centre SAMPLE     The centre sample, T (default 1024, or the last sample of
                      a shorter capture, as in a new window).

Statistics (stats):
  --channel CH        The channel, a label A0..A15 or B0..B15.
  --from SAMPLE --to SAMPLE
                      The samples FROM <= s < TO (default: the whole capture;
                      TO past the end is the end). An edge is a sample whose
                      level differs from the one before it, both in the range;
                      pulses and periods lie between counted edges, so those
                      cut by the range ends are not counted.
                      The JSON keys: channel, from, to, edges, high and low
                      (count, min, max, mean, stddev of the widths), period
                      (count, min, max, mean; rising edge to rising edge),
                      frequency (from the mean period), duty (mean high width
                      over mean period) and unit: seconds, or samples on an
                      external clock (frequency then per sample). An empty set
                      has count 0 and null figures.

Decoders (decode; one or more, channels by label):
  --i2c SCL,SDA
  --uart CH,BAUD[,BITS[,PARITY[,STOP[,lsb|msb[,inverted]]]]]
                      BITS 5..16 (8), PARITY none|odd|even|mark|space (none),
                      STOP 1|2 (1), bit order (lsb), inverted line levels.
  --spi CLK,MOSI,MISO,CS|none[,MODE[,BITS[,lsb|msb[,cs-high]]]]
                      MOSI or MISO may be none; MODE 0..3 (0), BITS 4..32 (8),
                      bit order (msb), chip select active high (low).
)" + protocolUsage() + R"(  --decoder script:file=PATH,on=NAME[,KEY=VALUE...]
                      A decoder of your own in Python (a class Decoder in the
                      file PATH) on the frames of the decoder named NAME;
                      KEY=VALUE sets the script's settings.
  --trust-scripts     Also run the Python decoders that the --workspace file
                      or the capture file's set-up names; without it only the
                      scripts named on the command line run.
  --table             Print the Decoded Packets table (times relative to the
                      trigger, the decoders' line names).
  --format F          decode --table values: decoder (each decoder's own
                      format, the default), hex, decimal, ascii or binary.
  --search TEXT       decode --table: only the rows with a cell containing
                      TEXT (any case), as the pane's search box shows them.
  --where EXPR        decode: only the frames (with --table, the rows) that the
                      filter expression EXPR chooses, e.g. "has NACK" or
                      "kind == data && value in 0x30..0x39" (the user guide's
                      filter language page has the grammar). A bad expression
                      is a bad command line.

Stop on content (capture):
  --until EXPR        Take captures until one holds a row or a pulse that the
                      filter expression EXPR chooses, decoded with --i2c,
                      --uart, --spi and --decoder (or the decoders on in the
                      --workspace file), and write that capture to --out FILE;
                      standard error says after how many captures and where.
  --max-captures N    With --until: give up after N captures (default 1000)
                      with exit status 5.

Compare (compare A B):
  --align trigger|start|OFFSET
                      Line the captures up on their trigger samples (the
                      default), on their first samples, or so that sample S of
                      A meets sample S+OFFSET of B. Only the samples both hold
                      are compared.
  --channels CH,CH,...    Compare only these channels (default all 32).
  --tolerance SAMPLES An edge that moved by at most SAMPLES samples is no
                      difference; a pulse that one capture lacks always is.

Capture series (capture):
  --count N           Take N captures in a row (default 1); --out FILE gets the
                      last of them.
  --out-dir DIR       Write every capture into the folder DIR (made when
                      missing) as capture-YYYY-MM-DDTHH-MM-SS.mmm.nxc after the
                      local time it arrived (a name that is taken moves on by
                      1 ms) and print each file's path; --out is then optional.
  --keep K            With --out-dir: after each file, leave the K newest files
                      of that name pattern in DIR, earlier runs' included, and
                      delete the older ones; no other file is touched.

Output (capture, render, decode):
  --out FILE          File to write.
  --jsonl             decode, measure, scan, stats, compare: JSON Lines instead
                      of CSV or text, one object per line. Keys are the CSV's
                      column names in lower case (decode: start, end, decoder,
                      kind, value, flags; --table: time, sample, decoder, line,
                      kind, value, flags, time in seconds from the trigger);
                      measure: measurement, channel, from, to, from_sample,
                      to_sample, value (seconds, hertz or a count; samples on
                      an external clock), unit, text; scan: index, name,
                      firmware; compare: ch, differing, first; stats prints
                      its one object as it does without. Numbers are JSON
                      numbers, empty cells null, flags an array.
  --timeout S         Give up when no capture arrived within S seconds
                      (default: 60 s plus the time the depth takes at the rate).
  --width W --height H    Image size in pixels (render).
  --scale N           Draw the render at N device pixels per pixel, 1 to 4
                      (default 1): an image N times as wide and high with
                      the same picture, text and lines drawn sharp (.png, .bmp).
  --zoom PIXELS_PER_SAMPLE    Horizontal scale of the render (default 1).
  --centre SAMPLE     Sample at the centre of the render (default: the middle).

Exit status: 0 on success, 1 on a bad command line, 2 when no instrument is
found, 3 when the capture does not arrive in time, 4 when a file cannot be
written or (measure --in, compare) cannot be read or is damaged, 5 when the
answer is no (capture --until: no capture matched within --max-captures;
compare: the captures differ), 6 when a user decoder failed (decode: the
other decoders' rows are still printed), 130 when stopped by Ctrl+C
(SIGINT), even inside a Python decoder that never returns.
)";
}

} // namespace nx::cli
