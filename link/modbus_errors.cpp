/*
 * Maps a Modbus exception code taken from an instrument's answer to the text shown for it. Codes 1
 * to 11 are the standard Modbus exception codes, and 64 to 71 are the instrument's own. Code 0 and
 * the two gateway codes return their constant names rather than a sentence.
 */
#include "modbus_errors.h"

namespace tavro {

// The result depends only on code, so callers may call it freely for any int, negative ones
// included.
QString ModbusErrorText(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("MB_EX_NONE");
    case 1:
        return QStringLiteral("Код запроса не поддерживается");
    case 2:
        return QStringLiteral("Адрес данных указанный в запросе недоступен");
    case 3:
        return QStringLiteral("Данные в запросе являются недопустимой величиной");
    case 4:
        return QStringLiteral("Невосстанавливаемая ошибка");
    case 5:
        return QStringLiteral("Обработка запроса требует много времени");
    case 6:
        return QStringLiteral("Подчиненный занят обработкой команды");
    case 7:
        return QStringLiteral("На изменяемый параметр установлена аппаратная защита");
    case 8:
        return QStringLiteral("Ошибка паритета");
    // Code 9 has no case, so it falls to the default and gets an empty text, as 12 to 63 do.
    case 10:
        return QStringLiteral("MB_EX_GATEWAY_PATH_FAILED");
    case 11:
        return QStringLiteral("MB_EX_GATEWAY_TGT_FAILED");
    // The instrument's own codes.
    case 64:
        return QStringLiteral("Начало информации не кратно размерности");
    case 65:
        return QStringLiteral("Размер запрашиваемой информации превышает допустимую величину");
    case 66:
        return QStringLiteral("По запрашиваемому адресу информация отсутствует или закрыта");
    case 67:
        return QStringLiteral("Не указан точный размер информации");
    case 68:
        return QStringLiteral("недопустимый сетевой адрес");
    case 69:
        return QStringLiteral("Попытка установить недопустимое значение");
    // Codes 7 and 70 give the same text.
    case 70:
        return QStringLiteral("На изменяемый параметр установлена аппаратная защита");
    case 71:
        return QStringLiteral("Передан неверный пароль");
    // Any code without a case returns an empty QString, so a caller can tell an unknown code by
    // isEmpty().
    default:
        return {};
    }
}

} // namespace tavro
