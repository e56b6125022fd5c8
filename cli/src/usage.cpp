#include "options.h"

namespace nx::cli {

std::string usageText()
{
    return R"(Usage: nxcli [--demo[=N]] [--device I] COMMAND [SETTINGS] [OPTIONS]

Headless front end of the Velmora7316L logic analyzer software.

Commands:
  scan       List the instruments found, one line each.
  frame      Run the start-up sequence with the given settings and print the
             84-byte configuration image the instrument received (hex, 16 bytes
             a line).
  capture    Take one capture and write it to --out FILE: .csv or .txt (the data
             export file) or .vcd (Value Change Dump of the 32 channels).
  render     Take one capture and draw the waveform view (ruler, rows of the
             default bus, grid, trigger line, marks M1 and M2) into --out FILE.png.
  decode     Take one capture and print every frame of the decoders below as
             CSV (Start,End,Decoder,Kind,Value,Flags; Start and End are sample
             numbers), in time order, on standard output or into --out FILE.

Instrument:
  --demo[=N]          Use N simulated instruments (default 1) at device indexes
                      0..N-1 instead of real hardware. Captures take the time
                      their rate and depth imply.
  --device I          Device index 0..31 (default: the first instrument found).
  --virtual-clock     With --demo: run the simulated instrument on a virtual
                      clock, so captures complete at once (for tests). The
                      environment variable NXCLI_VIRTUAL_CLOCK=1 does the same.

Settings (frame, capture, render):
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
                      immediate                            no trigger condition
                      CH is a channel label (A0..A15, B0..B15). MASK and VALUE
                      are 1010b (binary), 1Fh (hex) or decimal; VALUE's bit k is
                      the k-th channel of MASK counted A0, B0, A1, B1, ...

Decoders (decode; one or more, channels by label):
  --i2c SCL,SDA
  --uart CH,BAUD[,BITS[,PARITY[,STOP[,lsb|msb[,inverted]]]]]
                      BITS 5..16 (8), PARITY none|odd|even|mark|space (none),
                      STOP 1|2 (1), bit order (lsb), inverted line levels.
  --spi CLK,MOSI,MISO,CS|none[,MODE[,BITS[,lsb|msb[,cs-high]]]]
                      MOSI or MISO may be none; MODE 0..3 (0), BITS 4..32 (8),
                      bit order (msb), chip select active high (low).

Output (capture, render, decode):
  --out FILE          File to write.
  --timeout S         Give up when no capture arrived within S seconds
                      (default: 60 s plus the time the depth takes at the rate).
  --width W --height H    Image size in pixels (render).
  --zoom PIXELS_PER_SAMPLE    Horizontal scale of the render (default 1).
  --centre SAMPLE     Sample at the centre of the render (default: the middle).

Exit status: 0 on success, 1 on a bad command line, 2 when no instrument is
found, 3 when the capture does not arrive in time, 4 when a file cannot be
written.
)";
}

} // namespace nx::cli
