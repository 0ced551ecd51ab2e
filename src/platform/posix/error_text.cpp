// SPDX-License-Identifier: MIT
#include "platform/posix/error_text.h"

#include <locale.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace grating {
namespace {

// Turns an errno value into Russian words by trying three sources in turn. A table of fixed
// phrases is searched first, so errors listed there read the same whatever locales are installed.
// Other values go to the C library under a temporary Russian locale, and its answer counts only if
// it holds non-ASCII bytes. When that yields nothing, the caller gets a phrase with the bare
// number, so the result is never empty.
struct ErrorWords {
  int error;
  std::string_view words;
};

// The errors that opening, creating, writing and closing files and pipes, and the terminal's
// settings, can give.
constexpr ErrorWords kErrorWords[] = {
    {EPERM, "нет прав доступа"},
    {ENOENT, "нет такого файла или папки"},
    {EINTR, "прервано сигналом"},
    {EIO, "ошибка ввода-вывода"},
    {ENXIO, "нет такого устройства или адреса"},
    {E2BIG, "слишком длинный список аргументов"},
    {EBADF, "неверный дескриптор файла"},
    {EAGAIN, "ресурс временно недоступен"},
    {ENOMEM, "не хватает памяти"},
    {EACCES, "нет прав доступа"},
    {EFAULT, "неверный адрес"},
    {EBUSY, "устройство или ресурс занят"},
    {EEXIST, "файл уже существует"},
    {EXDEV, "ссылка между разными файловыми системами"},
    {ENODEV, "нет такого устройства"},
    {ENOTDIR, "это не папка"},
    {EISDIR, "это папка"},
    {EINVAL, "недопустимый аргумент"},
    {ENFILE, "в системе открыто слишком много файлов"},
    {EMFILE, "открыто слишком много файлов"},
    {ENOTTY, "это не терминал"},
    {ETXTBSY, "файл занят"},
    {EFBIG, "файл слишком велик"},
    {ENOSPC, "на диске нет места"},
    {ESPIPE, "в этом файле нельзя перемещаться"},
    {EROFS, "файловая система только для чтения"},
    {EMLINK, "слишком много ссылок"},
    {EPIPE, "канал закрыт читающей стороной"},
    {ENAMETOOLONG, "слишком длинное имя файла"},
    {ENOLCK, "нет свободных блокировок"},
    {ENOSYS, "функция не поддерживается"},
    {ENOTEMPTY, "папка не пуста"},
    {ELOOP, "слишком много символических ссылок"},
    {EOVERFLOW, "значение слишком велико"},
    {EOPNOTSUPP, "операция не поддерживается"},
    {ENOBUFS, "нет места в буфере"},
    {ECONNRESET, "соединение сброшено другой стороной"},
    {ENOTCONN, "нет соединения"},
    {ETIMEDOUT, "время ожидания истекло"},
    {ECONNREFUSED, "в соединении отказано"},
    {ESTALE, "файл на сетевом диске больше недоступен"},
    {EDQUOT, "превышена дисковая квота"},
    {ECANCELED, "операция отменена"},
};

// The cast matters where plain char is signed: the first byte of "н" in UTF-8, 0xD0, would be
// negative there and never reach 0x80.
bool HoldsNonAscii(std::string_view text) {
  for (const char character : text) {
    if (static_cast<unsigned char>(character) >= 0x80) return true;
  }
  return false;
}

// The C library's text in a Russian locale; empty where no Russian locale is installed or its
// text is not translated (it would be English).
std::string LibraryRussianText(int error) {
  // LC_CTYPE is set along with LC_MESSAGES because it governs the encoding the message comes in.
  // The locale object is separate, so the program's own locale stays as it was.
  const locale_t russian = ::newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, "ru_RU.UTF-8", nullptr);
  if (russian == nullptr) return {};
  // Copied into a string before the locale is freed, since the library's text need not outlive it.
  std::string text = ::strerror_l(error, russian);
  ::freelocale(russian);
  if (!HoldsNonAscii(text)) return {};
  return text;
}

}  // namespace

std::string RussianErrorText(int error) {
  for (const ErrorWords& known : kErrorWords) {
    if (known.error == error) return std::string(known.words);
  }
  // Reached only for values the table lacks; an empty text falls through to the number.
  if (std::string text = LibraryRussianText(error); !text.empty()) return text;
  return "системная ошибка номер " + std::to_string(error);
}

}  // namespace grating
