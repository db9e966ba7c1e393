/*
 * Turns a failure into a kind to branch on and a Windows-1251 text for users. An errno passes
 * through kindOfSystemError to a kind, and the Error constructor hands that to errorText, whose
 * result becomes what(). The sentences are held in UTF-8 and converted as the text is built. The
 * detail enters the text only for Other; otherwise it is read through detail().
 */
#include "dbferror.h"

#include <cerrno>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace zorv::dbf {

namespace {

// The sentence of each kind, in the sources' UTF-8.
std::string_view sentence(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::InUse: return "Таблица используется другим пользователем";
    case ErrorKind::OpenedExclusively: return "Таблица открыта другим пользователем монопольно";
    case ErrorKind::NotFound: return "Файл не найден";
    case ErrorKind::Damaged: return "Файл повреждён";
    case ErrorKind::IndexDamaged: return "Индексный файл повреждён";
    case ErrorKind::LockRefused: return "Файл заблокирован другим пользователем";
    case ErrorKind::DiskFull: return "Недостаточно места на диске";
    case ErrorKind::PermissionDenied: return "Нет прав доступа к файлу";
    case ErrorKind::ReadOnly: return "Таблица открыта только для чтения";
    case ErrorKind::NeedsExclusive:
      return "Таблица должна быть открыта в монопольном режиме для выполнения этой операции";
    case ErrorKind::Encrypted: return "Зашифрованные таблицы не поддерживаются";
    case ErrorKind::SystemError: return "Ошибка ввода-вывода";
    case ErrorKind::Other: break;
  }
  return {};
}

}  // namespace

std::string errorText(ErrorKind kind, std::string_view file, std::string_view detail, int systemError) {
  // Paths come from the disk (UTF-8 names) or from the system (1251); the text is 1251 throughout.
  const std::string name = base::diskNameTo1251(file);
  // Other has no sentence, so it returns before sentence() is asked; with an empty name, as from
  // reason(), the detail stands alone.
  if (kind == ErrorKind::Other) return name.empty() ? std::string(detail) : name + ": " + std::string(detail);
  std::string text = base::utf8ToCp1251(sentence(kind));
  // EIO (5 on Linux) on t.dbf ends the text in "(код 5): t.dbf"; the other kinds omit the number.
  if (kind == ErrorKind::SystemError) text += base::utf8ToCp1251(" (код ") + std::to_string(systemError) + ")";
  return name.empty() ? text : text + ": " + name;
}

ErrorKind kindOfSystemError(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ErrorKind::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return ErrorKind::PermissionDenied;
    case ENOENT:
    case ENOTDIR: return ErrorKind::NotFound;
    default: return ErrorKind::SystemError;
  }
}

// The base class is initialized before the members, so errorText reads file and detail before they
// are moved from.
Error::Error(ErrorKind kind, std::string file, std::string detail, int systemError)
    : std::runtime_error(errorText(kind, file, detail, systemError)),
      file_(std::move(file)),
      kind_(kind),
      detail_(std::move(detail)),
      systemError_(systemError) {}

// The errno is kept beside the kind, so systemError() still tells EACCES from EROFS though both
// become PermissionDenied.
Error Error::system(std::string file, std::string_view action, int error) {
  return Error(kindOfSystemError(error), std::move(file), std::string(action) + ": " + base::systemErrorText(error), error);
}

}  // namespace zorv::dbf
