// Recordings: what the writer writes reads back to the same inputs and the same state, and
// every kind of bad file is refused with the line it went wrong on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../CommaLocale.h"
#include "sim/Frame.h"
#include "sim/Presets.h"
#include "sim/Recording.h"
#include "sim/StateFile.h"
#include "sim/TextLines.h"

namespace {

// Passes one sample recording through the writer and the reader and compares the results, then
// damages its text in known ways and checks the refusal or the warning. Sample gives successive
// inputs successive frames, so the expected line numbers in the tests rest on the order of its
// inputs; FirstInputLine and WithLine turn them into damaged texts. Errors must begin with the
// line number, while a missing end is accepted with a warning. The escaping of quoted text and the
// independence from the locale's decimal sign are tested as well.
TRecording Sample() {
  TRecording r;
  r.program = "3.0";
  r.start = LoadTimeWheelState();
  ApplyReset(r.start);
  r.start.wheelAngle = 2.04945874f;
  r.startFrame = 7;
  // Fill, leak, friction and water are in tenths: 209 is 20.9. Several kinds appear with both ends
  // of their range. The tests below expect start at index 9 and pause at index 10, so an input
  // inserted before them shifts their line numbers.
  const TInput inputs[] = {{inSpeed, 0},   {inSpeed, 8},     {inFill, 209},   {inFill, 0},     {inLeak, 109},
                           {inFriction, 40}, {inFriction, 0}, {inValves, 7},   {inValves, 0},   {inStart, 0},
                           {inPause, 0},   {inResume, 0},    {inStop, 0},     {inTurn, -1},    {inTurn, 1},
                           {inRelease, 0}, {inReset, 0},     {inPreset, 0},   {inPreset, kPresetCount - 1},
                           {inClearClock, 0}, {inClearPlot, 0}, {inWater, 42, 3}, {inWater, 100, 14},
                           {inWater, 0, 0}};
  uint32_t frame = 7;
  for (const TInput& in : inputs) r.inputs.push_back({frame++, in, 0});
  r.endFrame = frame + 100;
  return r;
}

TEST(Recording, WhatIsWrittenReadsBackToTheSameInputsAndState) {
  const TRecording r = Sample();
  const std::string text = WriteRecordingText(r);
  const TRecordingRead back = ReadRecordingText(text);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.recording.program, "3.0");
  EXPECT_FALSE(back.recording.running);
  EXPECT_EQ(back.recording.startFrame, 7u);
  EXPECT_EQ(back.recording.endFrame, r.endFrame);
  ASSERT_EQ(back.recording.inputs.size(), r.inputs.size());
  for (size_t i = 0; i < r.inputs.size(); ++i) {
    EXPECT_EQ(back.recording.inputs[i].frame, r.inputs[i].frame) << i;
    EXPECT_EQ(back.recording.inputs[i].input, r.inputs[i].input) << InputText(r.inputs[i].input);
  }
  // The state goes through the state file's writer, so the same text is the same bits.
  EXPECT_EQ(WriteStateText(back.recording.start, 7, "3.0"), WriteStateText(r.start, 7, "3.0"));
  // Catches what the field checks above leave out, since a second writing must match byte for
  // byte.
  EXPECT_EQ(WriteRecordingText(back.recording), text);
}

TEST(Recording, InputLinesAreReadable) {
  EXPECT_EQ(RecordingInputLine(12, {inFill, 153}), "12 fill 15.3\n");
  EXPECT_EQ(RecordingInputLine(0, {inFriction, 10}), "0 friction 1.0\n");
  EXPECT_EQ(RecordingInputLine(3, {inTurn, -1}), "3 turn left\n");
  // The speed input carries a step, not a speed: 0 is written as 0.5.
  EXPECT_EQ(RecordingInputLine(3, {inSpeed, 0}), "3 speed 0.5\n");
  EXPECT_EQ(RecordingInputLine(9, {inPreset, 0}), std::string("9 preset ") + kPresets[0].name + "\n");
  // The amount comes before the bucket in the input but after it in the text: 42 tenths for bucket
  // 3.
  EXPECT_EQ(RecordingInputLine(5, {inWater, 42, 3}), "5 bucket 3 water 4.2\n");
  EXPECT_EQ(RecordingInputLine(5, {inWater, 100, 14}), "5 bucket 14 water 10.0\n");
  EXPECT_EQ(RecordingEndLine(40), "40 end\n");
}

// The line number of the first input line of Sample().
int FirstInputLine() {
  // Each newline closes a head line, so the count plus one is the line after the head. The
  // arguments have to match Sample, or the number drifts from the written text.
  const std::string head = RecordingHead(Sample().start, 7, false, "3.0");
  return int(std::count(head.begin(), head.end(), '\n')) + 1;
}

// Replaces line n (1-based) of text.
std::string WithLine(const std::string& text, int n, const std::string& line) {
  size_t p = 0;
  // Skips n - 1 newlines. Line n must exist and end in a newline: a failed find gives npos, and
  // adding 1 wraps that to 0, the start of the text.
  for (int i = 1; i < n; ++i) p = text.find('\n', p) + 1;
  const size_t q = text.find('\n', p);
  // The tail starts at the old newline, so the new line must come without one, and later lines
  // keep their numbers.
  return text.substr(0, p) + line + text.substr(q);
}

TEST(Recording, BadFilesAreRefusedWithTheirLine) {
  const std::string good = WriteRecordingText(Sample());
  const int in = FirstInputLine();
  const int stateFirst = 4;
  struct Case {
    const char* what;
    std::string text;
    int line;
    const char* says;
  };
  // Input k stands on line in + k with frame 7 + k, so most replacements there repeat the frame
  // they replace, such as 16 at in + 9, and leave just the rest of the line wrong. For the
  // truncated state the expected line is the first one missing. The overlong line has its newline,
  // so it is an error and not a cut. The last case follows 24 inputs and the end line, which gives
  // in + 25.
  const Case cases[] = {
      {"empty", "", 1, "the file is empty"},
      {"another format", WithLine(good, 1, "kelvorra-state 1"), 1, "not a kelvorra recording"},
      {"newer format", WithLine(good, 1, "kelvorra-recording 2"), 1, "newer version"},
      {"no start context", WithLine(good, 3, "from somewhere"), 3, "from rest"},
      {"edited state", WithLine(good, stateFirst + 3, "wheelAngle 2.0494587400"), stateFirst + 3, "wheelAngle"},
      {"state off the knob grid", WithLine(good, stateFirst + 7, "fillRateSet 1.25"), stateFirst + 7,
       "not a setting of the fill knobs"},
      {"truncated in the state", good.substr(0, good.find("reservoirLevel")), stateFirst + 11, "ends here"},
      {"a line too long before the cut", good.substr(0, good.find(" pause\n") + 7) + "30 " + std::string(500, 'x') +
       "\n", in + 11, "too long"},
      {"frames going back", WithLine(good, in + 1, "6 speed 8"), in + 1, "must not go back"},
      {"before the start frame", WithLine(good, in, "3 speed 0.5"), in, "must not go back"},
      {"fill off the grid", WithLine(good, in + 2, "9 fill 15.35"), in + 2, "fill knobs"},
      {"fill too large", WithLine(good, in + 2, "9 fill 21.0"), in + 2, "fill knobs"},
      {"leak too large", WithLine(good, in + 4, "11 leak 11.0"), in + 4, "leak knobs"},
      {"friction off the knob", WithLine(good, in + 5, "12 friction 4.1"), in + 5, "friction knob"},
      {"valves out of range", WithLine(good, in + 7, "14 valves 8"), in + 7, "0 .. 7"},
      {"speed off its steps", WithLine(good, in + 1, "8 speed 3"), in + 1, "speed must be"},
      {"unknown input", WithLine(good, in + 9, "16 jump"), in + 9, "not an input"},
      {"value on a bare input", WithLine(good, in + 9, "16 start 1"), in + 9, "takes no value"},
      {"missing value", WithLine(good, in + 13, "20 turn"), in + 13, "takes one value"},
      {"unknown preset", WithLine(good, in + 17, "24 preset nowhere"), in + 17, "not a preset"},
      {"no such bucket", WithLine(good, in + 9, "16 bucket 15 water 1.0"), in + 9, "0 .. 14"},
      {"a bucket with a leading zero", WithLine(good, in + 9, "16 bucket 03 water 1.0"), in + 9, "0 .. 14"},
      {"more than a bucket holds", WithLine(good, in + 9, "16 bucket 3 water 10.1"), in + 9, "0.0 .. 10.0"},
      {"water off the tenths", WithLine(good, in + 9, "16 bucket 3 water 4.25"), in + 9, "0.0 .. 10.0"},
      {"water without its word", WithLine(good, in + 9, "16 bucket 3 4.2"), in + 9, "bucket takes"},
      {"another word for water", WithLine(good, in + 9, "16 bucket 3 litres 4.2"), in + 9, "bucket takes"},
      {"frame not a number", WithLine(good, in + 9, "x16 start"), in + 9, "whole number"},
      {"leading zero", WithLine(good, in + 9, "016 start"), in + 9, "whole number"},
      {"after the end", good + "200 start\n", in + int(Sample().inputs.size()) + 1, "more follows"},
  };
  for (const Case& c : cases) {
    const TRecordingRead r = ReadRecordingText(c.text);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.error.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << c.what << ": " << r.error;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << c.what << ": " << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.what;
  }
}

// A recording whose program ended without its end line (killed, crashed, disk full) reads
// up to its last whole line and ends at that line's frame, with a warning naming the line.
TEST(Recording, ACutFileReadsUpToItsLastWholeLine) {
  const TRecording sample = Sample();
  const std::string good = WriteRecordingText(sample);
  const int in = FirstInputLine();
  const size_t pause = good.find(" pause\n") + 7;  // after the 11th input (frame 17)
  struct Case {
    const char* what;
    std::string text;
    size_t inputs;  // read
    uint32_t end;   // the frame it plays up to
    int line;       // the warning's
  };
  // The warning names the line after the last whole one: inputs 0 to 10 fill lines in to in + 10,
  // giving in + 11, and the end falls back to frame 17. Four more characters leave an unfinished
  // "18 r", which is dropped. Three fewer at the end leave "131 e", so the recording ends at the
  // last input's frame, 30, instead of 131. The head alone ends where it starts, at 7.
  const Case cases[] = {
      {"cut after a whole line", good.substr(0, pause), 11, 17, in + 11},
      {"cut inside a line", good.substr(0, pause + 4), 11, 17, in + 11},
      {"cut inside the end line", good.substr(0, good.size() - 3), sample.inputs.size(), sample.inputs.back().frame,
       in + int(sample.inputs.size())},
      {"only the head", RecordingHead(sample.start, 7, false, "3.0"), 0, 7, in},
  };
  for (const Case& c : cases) {
    const TRecordingRead r = ReadRecordingText(c.text);
    ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
    EXPECT_TRUE(r.cut) << c.what;
    EXPECT_EQ(r.recording.inputs.size(), c.inputs) << c.what;
    EXPECT_EQ(r.recording.endFrame, c.end) << c.what;
    EXPECT_EQ(r.warning.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << c.what << ": " << r.warning;
    EXPECT_NE(r.warning.find("cut short"), std::string::npos) << c.what;
    for (size_t i = 0; i < r.recording.inputs.size(); ++i) EXPECT_EQ(r.recording.inputs[i].input, sample.inputs[i].input);
  }
  // The uncut text is the counter-check: a warning here would mean the end line goes unnoticed.
  const TRecordingRead whole = ReadRecordingText(good);
  EXPECT_FALSE(whole.cut);
  EXPECT_EQ(whole.warning, "");
}

// What a message quotes from a file reaches a terminal as text: control bytes and what is
// not UTF-8 escaped, every printable character kept.
TEST(PrintableText, EscapesControlsAndBrokenUtf8AndKeepsText) {
  struct Case {
    const char* why;
    std::string in, out;
  };
  // Some literals are split because a hex escape takes in the hex digits that follow it: unsplit,
  // 31 would join 9b. A well-formed character that is a control, such as C2 85, has both bytes
  // escaped, as have the bytes of malformed sequences.
  const Case cases[] = {
      {"plain text", "line 4: fill 15.0", "line 4: fill 15.0"},
      {"an OSC title escape", "\x1b]0;PWNED\x07", "\\x1b]0;PWNED\\x07"},
      {"a NUL does not cut it", std::string("a\0b", 3), "a\\x00b"},
      {"newline, tab and DEL", "a\nb\tc\x7f", "a\\x0ab\\x09c\\x7f"},
      {"UTF-8 letters and signs kept", "Stra\xc3\x9f""e \xe2\x82\xac \xf0\x9f\x8c\x8a", "Stra\xc3\x9f""e \xe2\x82\xac \xf0\x9f\x8c\x8a"},
      {"a C1 control (NEL) in UTF-8", "a\xc2\x85z", "a\\xc2\\x85z"},
      {"a lone 8-bit CSI", "a\x9b" "31m", "a\\x9b" "31m"},
      {"an overlong NUL", "\xc0\x80", "\\xc0\\x80"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"cut inside a character", "ok\xe2\x82", "ok\\xe2\\x82"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrintableText(c.in), c.out) << c.why;
    // This holds because a backslash is itself left alone; escaping it would double it on the
    // second pass.
    EXPECT_EQ(PrintableText(PrintableText(c.in)), c.out) << c.why << ": escaping twice changes nothing more";
  }
}

TEST(Recording, TheStartContextMustMatchTheState) {
  TRecording r = Sample();
  r.running = true;  // the sample's state is stopped
  TRecordingRead back = ReadRecordingText(WriteRecordingText(r));
  EXPECT_FALSE(back.ok);
  EXPECT_EQ(back.error.rfind("line 3: ", 0), 0u) << back.error;
  r.start.runState = rsRunning;
  back = ReadRecordingText(WriteRecordingText(r));
  EXPECT_TRUE(back.ok) << back.error;
  r.running = false;  // a running state needs its loop
  back = ReadRecordingText(WriteRecordingText(r));
  EXPECT_FALSE(back.ok);
}

}  // namespace

TEST(Recording, TheTextAndItsReadingAreTheSameUnderALocaleWithADecimalComma) {
  TRecording r = Sample();
  r.start.wheelSpeed = -1.27061296f;
  r.start.buckets[3].water = 0.5f;
  const std::string inC = WriteRecordingText(r);
  TCommaLocaleScope comma;
  // Fatal, because without a comma locale in force the rest would pass without proving anything.
  ASSERT_TRUE(comma.Ok());
  EXPECT_EQ(WriteRecordingText(r), inC);
  // Reading happens under the comma too. A parser that follows the locale would stop at the point
  // and take 2.04945874 for 2.
  const TRecordingRead back = ReadRecordingText(inC);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.recording.start.wheelAngle, 2.04945874f);
  EXPECT_EQ(back.recording.start.wheelSpeed, -1.27061296f);
  EXPECT_EQ(back.recording.start.buckets[3].water, 0.5f);
  EXPECT_EQ(back.recording.inputs.size(), r.inputs.size());
}
