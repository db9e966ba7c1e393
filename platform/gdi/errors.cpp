/*
 * Keeps one error code per thread and turns codes into Russian text. GetLastError and SetLastError
 * share a thread-local slot, so one thread's failure does not show in another; errorText depends
 * only on the code passed in, not on that slot.
 */
#include "platform/gdi/errors.h"

#include "platform/base/codepage.h"

namespace zorv::gdi {
namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

struct ErrorText {
  DWORD code;
  const char* text;  // UTF-8 here; answered in Windows-1251
};

constexpr ErrorText kTexts[] = {
    {ERROR_SUCCESS, "Операция успешно завершена."},
    {ERROR_FILE_NOT_FOUND, "Не удается найти указанный файл."},
    {ERROR_NOT_ENOUGH_MEMORY, "Недостаточно памяти для обработки команды."},
    {ERROR_INVALID_PARAMETER, "Параметр задан неверно."},
    {ERROR_INVALID_WINDOW_HANDLE, "Недопустимый дескриптор окна."},
    {ERROR_INVALID_MENU_HANDLE, "Недопустимый дескриптор меню."},
    {ERROR_CANNOT_FIND_WND_CLASS, "Не удается найти класс окна."},
    {ERROR_WINDOW_OF_OTHER_THREAD, "Недопустимое окно; оно относится к другому потоку."},
    {ERROR_CLASS_ALREADY_EXISTS, "Класс уже существует."},
    {ERROR_CLASS_DOES_NOT_EXIST, "Класс не существует."},
    {ERROR_INVALID_THREAD_ID, "Недопустимый идентификатор потока."},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "Не удается найти указанное имя ресурса в файле образа."},
};

}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

// Searches the table in order and answers the first match. A code outside the table still gets a
// sentence, with its number in decimal, so callers need no separate case for it.
std::string errorText(DWORD code) {
  for (const auto& t : kTexts)
    if (t.code == code) return base::utf8ToCp1251(t.text);
  // "Unknown error N."
  return base::utf8ToCp1251("Неизвестная ошибка " + std::to_string(code) + ".");
}

}  // namespace zorv::gdi
