/*
 * Turns the errno of a failed write into a Windows-1251 message; related codes share a text, and
 * an unlisted nonzero code is appended, as in "(код 5)".
 */
#include "platform/report/text.h"

#include <cerrno>

namespace zorv::report {

std::string WriteFailureText(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return W("Недостаточно места на диске");
    case EACCES:
    case EPERM:
    case EROFS: return W("Нет прав на запись в папку");
    case ENOENT:
    case ENOTDIR: return W("Папка не найдена");
    default: return W("Ошибка записи файла") + (error ? W(" (код ") + std::to_string(error) + ")" : std::string());
  }
}

}  // namespace zorv::report
