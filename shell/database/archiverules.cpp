/*
 * Turns archiver result codes into messages for the user, typed names into archive paths and typed
 * megabytes into byte counts. The functions share no state and do not call each other. A returned
 * path says nothing about whether the archive exists; an empty optional marks a size that cannot
 * be used.
 */
#include "shell/database/archiverules.h"

#include <cmath>
#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/base/numbers.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "shell/database/texts.h"

namespace zorv {

// An empty text means there is nothing to report. Only code 9 uses productTitle, and a code
// without its own case gets the general message.
std::string ArchiveErrorText(int code, const std::string& productTitle) {
  switch (code) {
    case 0: return {};
    case 1: return W("Недостаточно памяти для выполнения операции при работе с архивом.");
    case 2: return W("В архиве не найдено файлов.");
    case 3: return W("Не найден архив для выбранного типа предприятия.");
    case 4: return W("Недостаточно места на диске для извлечения файлов из архива.");
    case 5:
      return W("Ошибка записи извлечённых файлов. \r\nВозможно неверно указан путь к папке расположения базы.\r\n"
               "Или запись по указанному пути запрещена.");
    case 6: return W("Ошибка чтения из файла. Возможно он повреждён или не существует.");
    case 7: return W("Ошибка записи извлечённых файлов. Проверьте права доступа к папке расположения базы.");
    case 8: return W("Ошибка в строке команды.");
    case 9: return W("Повреждён файл архива. Или он не является архивом базы ") + productTitle + ".";
    case 10: return W("При извлечении файлов из архива возникли ошибки.");
    case 11: return W("Файл уже существует.");
    case 255: return W("Операция отменена пользователем.");
    case 2612: return W("Ошибка при инициализации архиватора.");
    default: return W("При работе с архивом возникла неизвестная ошибка.");
  }
}

std::string ArchivePathFor(const std::string& name, const std::string& proPath) {
  const bool unc = name.size() >= 2 && name[0] == '\\' && name[1] == '\\';
  // The backslash after the colon is required, so "C:old" is treated as a relative name.
  const bool drive = name.size() >= 3 && ((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z') && name[1] == ':' &&
                     name[2] == '\\';
  std::string path = name;
  if (!unc && !drive && !(name.size() > 0 && name[0] == '/')) {
    std::filesystem::path full = std::filesystem::path(base::toLinuxPath(base::withTrailingSeparator(proPath) + "..\\" + name));
    // A relative proPath is anchored at the current directory first; the ".." is then folded away
    // purely as text.
    path = std::filesystem::absolute(full).lexically_normal().string();
  }
  // The suffix is added, not swapped: "old.zip" becomes "old.zip.ace".
  if (!base::equalNoCase1251(base::extension(path), ".ace")) path += ".ace";
  return path;
}

std::optional<int64_t> VolumeSizeOf(const std::string& megabytes) {
  std::optional<double> mb = base::parseNumber(base::trimmed(megabytes));
  // Written as !(x > 0) so that NaN is refused too. The upper bound keeps the product at or below
  // 9.0e18, which still fits in int64_t.
  if (!mb || !(*mb > 0) || *mb > 9.0e12) return std::nullopt;
  int64_t bytes = static_cast<int64_t>(std::trunc(*mb * 1000000.0));
  // A tiny positive size such as 0.0000005 truncates to 0 bytes and is refused here.
  if (bytes < 1) return std::nullopt;
  return bytes;
}

}  // namespace zorv
