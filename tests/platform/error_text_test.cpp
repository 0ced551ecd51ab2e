// SPDX-License-Identifier: MIT
#include "platform/posix/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace grating {
namespace {

bool HoldsLatinLetter(const std::string& text) {
  for (const char character : text) {
    if ((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')) {
      return true;
    }
  }
  return false;
}

// The errors that writing files, pipes and the terminal gives, in the programs' own words.
TEST(RussianErrorText, TheProgramsErrorsInTheirOwnWords) {
  struct Case {
    int error;
    const char* words;
  };
  constexpr Case kCases[] = {
      {ENOENT, "нет такого файла или папки"},
      {EACCES, "нет прав доступа"},
      {EPERM, "нет прав доступа"},
      {ENOSPC, "на диске нет места"},
      {EPIPE, "канал закрыт читающей стороной"},
      {EBADF, "неверный дескриптор файла"},
      {ENAMETOOLONG, "слишком длинное имя файла"},
      {ENOTDIR, "это не папка"},
      {EROFS, "файловая система только для чтения"},
      {EIO, "ошибка ввода-вывода"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(RussianErrorText(c.error), c.words);
  }
}

// Every error the system names is in Russian words: no Latin letter, and never the C library's
// English text, whatever locales the machine has.
TEST(RussianErrorText, NoErrorInEnglish) {
  for (int error = 1; error < 134; ++error) {
    SCOPED_TRACE(error);
    const std::string text = RussianErrorText(error);
    EXPECT_FALSE(text.empty());
    EXPECT_FALSE(HoldsLatinLetter(text)) << text;
    EXPECT_NE(text, std::strerror(error));
  }
  // A number the system does not know: in Russian, with its number.
  const std::string unknown = RussianErrorText(4000);
  EXPECT_NE(unknown.find("4000"), std::string::npos) << unknown;
  EXPECT_FALSE(HoldsLatinLetter(unknown)) << unknown;
}

}  // namespace
}  // namespace grating
