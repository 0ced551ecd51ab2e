// SPDX-License-Identifier: MIT
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace grating {
namespace {

using std::string_view_literals::operator""sv;

// Feeds bytes to a KeyDecoder as a terminal would send them and checks the keys and the terminal
// replies that come out. Most cases are table rows: Decode plays a row's steps, each one read or
// one timeout, and drains the keys, while replies are collected apart through TakeReplies. Where
// one read ends and the next begins is part of the input, because the decoder holds unfinished
// sequences between reads. Each case has a decoder of its own, so nothing pending leaks from one
// to the next.
constexpr Key C(std::uint8_t code) { return CharacterKey(code); }
constexpr Key X(std::uint8_t scan) { return ExtendedKey(scan); }

// One read from the terminal, or the timeout that follows when nothing more came.
struct Step {
  // Only a view: the bytes must outlive the step, which the string literals in the tables do.
  // Ignored when timeout is set.
  std::string_view bytes;
  bool timeout = false;
};
constexpr Step kTimeout{"", true};

// Copies the keys and then empties the decoder's own queue, so a second call on the same decoder
// would return just the keys that are new.
std::vector<Key> Decode(KeyDecoder& decoder, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (step.timeout) {
      decoder.Timeout();
    } else {
      decoder.Feed(step.bytes);
    }
  }
  std::vector<Key> keys(decoder.keys().begin(), decoder.keys().end());
  decoder.keys().clear();
  return keys;
}

// Puts the kind and the code of each key into the text, so a character and an extended key with
// the same number still differ, and a failed comparison prints something readable.
std::string Describe(const std::vector<Key>& keys) {
  std::string text;
  for (const Key& key : keys) {
    text += "{" + std::to_string(static_cast<int>(key.kind)) + "," + std::to_string(key.code) + "}";
  }
  return text;
}

struct KeyCase {
  const char* name;
  // The split into reads can decide the result. After "\x1b[?62;4" a second read of "12\r" gives
  // 1, 2 and Enter, because Enter cuts the sequence and the later read counts as typed. If the 1
  // came in the first read, it is lost with the sequence and only 2 and Enter remain.
  std::vector<Step> steps;
  std::vector<Key> keys;
};

// Some literals are written in two pieces, such as "\x1b" "1", because a hex escape swallows every
// hex digit after it and "\x1b1" would be a single escape. The nul needs the sv suffix: a view
// made from a plain literal would end before it. Bytes that form no valid character give one
// unmapped key each, so the overlong slash gives two.
const KeyCase kKeyCases[] = {
    {"ascii", {{"a1 ~"}}, {C('a'), C('1'), C(' '), C('~')}},
    // Code page 866: А 0x80, Я 0x9F, а 0xA0, о 0xAE, р 0xE0, ф 0xE4, Ё 0xF0, ё 0xF1, ° 0xF8.
    {"cyrillic", {{"АЯаофЁё°"}}, {C(0x80), C(0x9F), C(0xA0), C(0xAE), C(0xE4), C(0xF0), C(0xF1), C(0xF8)}},
    {"utf8 split across reads", {{"\xD1"}, {"\x84"}}, {C(0xE4)}},
    {"three-byte character split", {{"\xE2\x95"}, {"\x90"}}, {C(0xCD)}},  // ═
    {"characters code page 866 lacks", {{"é€😀"}}, {kUnmappedKey, kUnmappedKey, kUnmappedKey}},
    {"lone continuation byte", {{"\x80"}}, {kUnmappedKey}},
    {"overlong slash", {{"\xC0\xAF"}}, {kUnmappedKey, kUnmappedKey}},
    {"overlong three bytes", {{"\xE0\x80\xAF"}}, {kUnmappedKey, kUnmappedKey, kUnmappedKey}},
    {"surrogate", {{"\xED\xA0\x80"}}, {kUnmappedKey, kUnmappedKey, kUnmappedKey}},
    {"above U+10FFFF", {{"\xF4\x90\x80\x80"}}, {kUnmappedKey, kUnmappedKey, kUnmappedKey, kUnmappedKey}},
    {"invalid lead", {{"\xF5\xFF"}}, {kUnmappedKey, kUnmappedKey}},
    {"cut character then ascii", {{"\xD1" "a"}}, {kUnmappedKey, C('a')}},
    {"cut character at the timeout", {{"\xD1"}, kTimeout, {"b"}}, {kUnmappedKey, C('b')}},
    {"backspace and delete", {{"\x7F\x08"}}, {C(8), C(8)}},
    {"carriage return", {{"\r"}}, {C(13)}},
    {"line feed", {{"\n"}}, {C(13)}},
    {"cr lf is one enter", {{"\r\n"}}, {C(13)}},
    {"cr lf split", {{"\r"}, {"\n"}}, {C(13)}},
    {"two line feeds", {{"\n\n"}}, {C(13), C(13)}},
    {"lf cr", {{"\n\r"}}, {C(13), C(13)}},
    {"cr cr lf", {{"\r\r\n"}}, {C(13), C(13)}},
    {"ctrl-c is the break key", {{"\x03"}}, {kBreakKey}},
    {"control bytes", {{"\x01\x04\x06\x13\x09\x1A"}}, {C(1), C(4), C(6), C(0x13), C(9), C(0x1A)}},
    {"nul is the extended key 3", {{"\0"sv}}, {X(3)}},
    // CSI and SS3 keys.
    {"csi arrows", {{"\x1b[A\x1b[B\x1b[C\x1b[D"}}, {X(72), X(80), X(77), X(75)}},
    {"ss3 arrows", {{"\x1bOA\x1bOB\x1bOC\x1bOD"}}, {X(72), X(80), X(77), X(75)}},
    {"home and end", {{"\x1b[H\x1b[F\x1bOH\x1bOF"}}, {X(71), X(79), X(71), X(79)}},
    {"ss3 f1 to f4", {{"\x1bOP\x1bOQ\x1bOR\x1bOS"}}, {X(59), X(60), X(61), X(62)}},
    {"tilde f1 to f5", {{"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"}}, {X(59), X(60), X(61), X(62), X(63)}},
    {"tilde f6 to f12",
     {{"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"}},
     {X(64), X(65), X(66), X(67), X(68), X(133), X(134)}},
    {"editing keys",
     {{"\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~"}},
     {X(71), X(82), X(83), X(79), X(73), X(81), X(71), X(79)}},
    {"linux console f1 to f5", {{"\x1b[[A\x1b[[B\x1b[[E"}}, {X(59), X(60), X(63)}},
    {"modifiers", {{"\x1b[1;5A\x1b[1;2P\x1b[3;5~\x1b[15;2~\x1b[1;3D"}}, {X(72), X(59), X(83), X(63), X(75)}},
    {"ss3 with modifier", {{"\x1bO5P"}}, {X(59)}},
    {"sequence split byte by byte", {{"\x1b"}, {"["}, {"1"}, {"5"}, {"~"}}, {X(63)}},
    {"sequence split at the parameters", {{"\x1b[1;"}, {"5A"}}, {X(72)}},
    {"ss3 split", {{"\x1bO"}, {"P"}}, {X(59)}},
    // Esc.
    {"lone esc at the timeout", {{"\x1b"}, kTimeout}, {C(27)}},
    {"nothing before the timeout", {{"\x1b"}}, {}},
    {"esc esc", {{"\x1b\x1b"}, kTimeout}, {C(27), C(27)}},
    {"esc and a letter", {{"\x1bx"}}, {C(27), C('x')}},
    {"esc and a digit", {{"\x1b" "1"}}, {C(27), C('1')}},
    {"esc and a sequence", {{"\x1b\x1b[A"}}, {C(27), X(72)}},
    {"esc and enter", {{"\x1b\r"}}, {C(27), C(13)}},
    {"esc and ctrl-c", {{"\x1b\x03"}}, {C(27), kBreakKey}},
    {"esc and cyrillic", {{"\x1bф"}}, {C(27), C(0xE4)}},
    {"esc after the timeout then a bracket", {{"\x1b"}, kTimeout, {"["}}, {C(27), C('[')}},
    // Unknown and cut sequences vanish whole.
    {"unknown tilde", {{"\x1b[99~a"}}, {C('a')}},
    {"unknown final", {{"\x1b[1;5Z\x1b[E\x1bOx" "b"}}, {C('b')}},
    {"bracketed paste markers", {{"\x1b[200~hi\x1b[201~"}}, {C('h'), C('i')}},
    {"focus events", {{"\x1b[I\x1b[O"}}, {}},
    {"csi cut by the timeout", {{"\x1b[1;"}, kTimeout, {"A"}}, {C('A')}},
    {"ss3 cut by the timeout", {{"\x1bO"}, kTimeout, {"P"}}, {C('P')}},
    {"csi cut by ctrl-c", {{"\x1b[1\x03"}}, {kBreakKey}},
    {"csi cut by esc", {{"\x1b[1\x1b[B"}}, {X(80)}},
    {"string cut by enter", {{"\x1b]abc\r"}}, {C(13)}},
    {"string cut by the timeout", {{"\x1b_Gi=1"}, kTimeout, {"z"}}, {C('z')}},
    // A reply begun and never ended: what came in later reads is what was typed.
    {"dcs never ended, digits and enter typed", {{"\x1bP"}, {"12\r"}}, {C('1'), C('2'), C(13)}},
    {"apc never ended, a number typed",
     {{"\x1b_Gi=1"}, {"0.3\r"}},
     {C('0'), C('.'), C('3'), C(13)}},
    {"attributes cut, digits typed", {{"\x1b[?62;4"}, {"12\r"}}, {C('1'), C('2'), C(13)}},
    // The point is an intermediate byte: the digit after it cuts the sequence.
    {"attributes cut, a number typed",
     {{"\x1b[?62;4"}, {"0.3\r"}},
     {C('0'), C('.'), C('3'), C(13)}},
    {"typed key by key", {{"\x1bP"}, {"1"}, {"2"}, {"\r"}}, {C('1'), C('2'), C(13)}},
    {"typed, then nothing: the timeout gives the keys",
     {{"\x1b_G"}, {"12"}, kTimeout},
     {C('1'), C('2')}},
    {"the read that began the reply is the reply's", {{"\x1b[?62;41"}, {"2\r"}}, {C('2'), C(13)}},
    {"a cursor key typed", {{"\x1bP"}, {"5\x1b[A"}}, {C('5'), X(72)}},
    {"esc typed", {{"\x1b_G"}, {"7\x1b"}, kTimeout}, {C('7'), C(27)}},
    {"a parameter byte after an intermediate one", {{"\x1b[1$2"}}, {C('2')}},
    // Replies never reach the keys.
    {"replies between keys",
     {{"a\x1b[?62;4;22c" "b\x1b[12;40R" "c\x1b_Gi=31;OK\x1b\\" "d\x1b]11;rgb:0/0/0\x07" "e"}},
     {C('a'), C('b'), C('c'), C('d'), C('e')}},
};

TEST(KeyDecoderTest, DecodesKeys) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    const std::vector<Key> keys = Decode(decoder, c.steps);
    // The descriptions are compared as text, which covers the number of keys and their order too.
    EXPECT_EQ(Describe(keys), Describe(c.keys));
  }
}

TEST(KeyDecoderTest, PendingUntilTheSequenceIsWhole) {
  struct Case {
    std::string_view bytes;
    bool pending;
  };
  // A lone escape byte is pending because it may be the Esc key or the start of a sequence; once
  // an x follows, both keys are settled. The string that ends in an escape byte is pending as
  // well, since a backslash may still complete its terminator.
  constexpr Case kCases[] = {
      {"\x1b", true},   {"\x1b[", true},  {"\x1b[1;5", true}, {"\x1bO", true},
      {"\xD1", true},   {"\x1b]0;t", true}, {"\x1b_G\x1b", true}, {"\x1b[A", false},
      {"\xD1\x84", false}, {"a", false},  {"\x1b_G\x1b\\", false}, {"\x1bx", false},
  };
  for (const Case& c : kCases) {
    // Printed with escapes, so that control bytes do not reach the test log raw.
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    KeyDecoder decoder;
    decoder.Feed(c.bytes);
    EXPECT_EQ(decoder.Pending(), c.pending);
  }
}

struct ReplyCase {
  const char* name;
  std::vector<Step> steps;
  // Expected byte for byte, with introducer and terminator, even when the reply came in several
  // reads.
  std::vector<std::string> replies;
};

// A reply that a timeout cuts is dropped, and so is one interrupted by the start of another
// sequence: after "\x1bP" the attributes reply in the next read arrives whole and alone. Cursor
// and function keys share the introducers but must not show up here.
const ReplyCase kReplyCases[] = {
    {"device attributes", {{"\x1b[?62;4;22c"}}, {"\x1b[?62;4;22c"}},
    {"secondary device attributes", {{"\x1b[>41;354;0c"}}, {"\x1b[>41;354;0c"}},
    {"cursor report", {{"\x1b[12;40R"}}, {"\x1b[12;40R"}},
    {"status report", {{"\x1b[0n"}}, {"\x1b[0n"}},
    {"pixel size report", {{"\x1b[4;600;800t"}}, {"\x1b[4;600;800t"}},
    {"mode report", {{"\x1b[?2026;2$y"}}, {"\x1b[?2026;2$y"}},
    {"graphics attributes", {{"\x1b[?2;0;1024;768S"}}, {"\x1b[?2;0;1024;768S"}},
    {"apc with st", {{"\x1b_Gi=31;OK\x1b\\"}}, {"\x1b_Gi=31;OK\x1b\\"}},
    {"osc with bel", {{"\x1b]11;rgb:ffff/ffff/ffff\x07"}}, {"\x1b]11;rgb:ffff/ffff/ffff\x07"}},
    {"dcs", {{"\x1bP1$r0m\x1b\\"}}, {"\x1bP1$r0m\x1b\\"}},
    {"split across reads", {{"\x1b_Gi=3"}, {"1;OK\x1b"}, {"\\"}}, {"\x1b_Gi=31;OK\x1b\\"}},
    {"attributes split across reads", {{"\x1b[?63;"}, {"4;22c"}}, {"\x1b[?63;4;22c"}},
    {"text area split after the introducer", {{"\x1b["}, {"4;520;660t"}}, {"\x1b[4;520;660t"}},
    {"two replies in one read",
     {{"\x1b_Gi=31;OK\x1b\\\x1b[?62;22c"}},
     {"\x1b_Gi=31;OK\x1b\\", "\x1b[?62;22c"}},
    {"keys are no replies", {{"\x1b[A\x1bOP\x1b[15~x"}}, {}},
    {"a cut reply is dropped", {{"\x1b[?62;4"}, kTimeout}, {}},
    {"a whole reply after an unfinished one", {{"\x1bP"}, {"\x1b[?62;4c"}}, {"\x1b[?62;4c"}},
    {"st split over reads", {{"\x1b_Gi=31;OK\x1b"}, {"\\"}}, {"\x1b_Gi=31;OK\x1b\\"}},
};

TEST(KeyDecoderTest, KeepsRepliesApart) {
  for (const ReplyCase& c : kReplyCases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    // The keys are thrown away; this test looks at the replies alone.
    Decode(decoder, c.steps);
    EXPECT_EQ(decoder.TakeReplies(), c.replies);
    // Taking the replies also removes them, so a second call finds none.
    EXPECT_TRUE(decoder.TakeReplies().empty());
  }
}

// A reply of any length (a terminal's answer to the graphics query) is skipped whole: the replies
// and keys behind it are read as usual.
TEST(KeyDecoderTest, LongRepliesAreSkippedWholeAndWhatFollowsStays) {
  // The body alone is as long as the limit in the first round, so with its introducer the reply
  // already exceeds it; the second round uses a much longer one.
  for (const std::size_t length : {KeyDecoder::kMaximumReplyLength, std::size_t{100'000}}) {
    SCOPED_TRACE(length);
    KeyDecoder decoder;
    const std::string body(length, 'A');
    // Cut in the middle of the body. The second half comes in a later read, yet it must not be
    // taken for typed letters, because the terminator does arrive.
    decoder.Feed("\x1b_G" + body.substr(0, length / 2));
    // Straight after the terminator come a typed q and a short reply, and both must survive the
    // skipping.
    decoder.Feed(body.substr(length / 2) + "\x1b\\q\x1b[?62;4c");
    EXPECT_EQ(decoder.TakeReplies(), std::vector<std::string>{"\x1b[?62;4c"});
    ASSERT_EQ(decoder.keys().size(), 1u);
    EXPECT_EQ(decoder.keys().front(), C('q'));
  }
}

TEST(KeyDecoderTest, KeepsOnlyTheNewestReplies) {
  KeyDecoder decoder;
  // Five replies more than are kept. Numbers 0 to 4 are pushed out, so the oldest one left is
  // number 5 and the newest is the limit plus 4.
  for (std::size_t i = 0; i < KeyDecoder::kMaximumReplies + 5; ++i) {
    decoder.Feed("\x1b[" + std::to_string(i) + ";1R");
  }
  const std::vector<std::string> replies = decoder.TakeReplies();
  ASSERT_EQ(replies.size(), KeyDecoder::kMaximumReplies);
  EXPECT_EQ(replies.front(), "\x1b[5;1R");
  EXPECT_EQ(replies.back(), "\x1b[" + std::to_string(KeyDecoder::kMaximumReplies + 4) + ";1R");
}

TEST(KeyDecoderTest, ClearForgetsPendingBytesKeysAndReplies) {
  KeyDecoder decoder;
  // Leaves two keys, one complete reply and an unfinished sequence behind, so Clear has something
  // of each sort to forget.
  decoder.Feed("ab\x1b[?6c\x1b[1");
  decoder.Clear();
  EXPECT_FALSE(decoder.Pending());
  EXPECT_TRUE(decoder.keys().empty());
  EXPECT_TRUE(decoder.TakeReplies().empty());
  // If the unfinished "\x1b[1" were still held, this A would complete it as a sequence; it must
  // come out as a plain letter.
  decoder.Feed("A");
  ASSERT_EQ(decoder.keys().size(), 1u);
  EXPECT_EQ(decoder.keys().front(), C('A'));
}

}  // namespace
}  // namespace grating
