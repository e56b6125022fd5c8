# Groups a UART's data bytes into words: a row from a word's first byte to
# the space that ends it, its text as the value; a byte with a fault marks
# the word. finish() counts the bytes.
class Decoder:
    name = "Words"
    settings = {"separator": 32, "label": "word", "case": ["keep", "upper"]}

    def __init__(self, settings):
        self.separator = settings["separator"]
        self.label = settings["label"]
        self.upper = settings["case"] == "upper"
        self.text = ""
        self.first = None
        self.flags = []
        self.bytes = 0

    def decode(self, frame):
        if frame.kind != "data":
            return None
        self.bytes += 1
        if self.first is None:
            self.first = frame.start
        if frame.flags:
            self.flags = ["damaged"]
        if frame.value != self.separator:
            self.text += chr(frame.value)
            return None
        row = {"start": self.first, "end": frame.end, "kind": self.label,
               "value": self.text.upper() if self.upper else self.text, "flags": self.flags}
        self.text, self.first, self.flags = "", None, []
        return row

    def finish(self):
        return {"start": 0, "end": 0, "kind": "bytes", "value": self.bytes}
