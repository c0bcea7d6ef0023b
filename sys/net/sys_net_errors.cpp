/*
 * Translates DirectPlay and COM result codes into sentences that can be shown to a player. The
 * lookup walks a fixed table from the top to its end marker and falls back to a general text, so
 * its caller gets a usable string for every code.
 */
#include "sys/net/sys_net_errors.h"

// Holds 50 messages and the end marker, so a new row also means raising the array size. The rows
// are not sorted by code, which rules out a binary search. Codes starting 0x8877 are DirectPlay's
// own, with the error number in the low 16 bits: 0x8877000A is number 10. Those starting 0x8000 or
// 0x8007 are general COM and Windows codes. The marker must stay last, because rows after it are
// never reached.
const SYS_NET_ERROR_ROW kNetErrorTable[51] = {
    {0x8877000A, "The session is full or an incorrect password was supplied."},
    {0x88770014, "The operation cannot be performed because there are existing active players."},
    {0x88770005, "This object is already initialized."},
    {0x887703FC, "The application did not start."},
    {0x887707D0, "The password or credentials supplied could not be authenticated."},
    {0x887703E8, "The data buffer is too large to store."},
    {0x8877010E, "A message cannot be sent because the transmission medium is busy."},
    {0x8877001E, "The supplied buffer is not large enough to contain the requested data."},
    {0x88770028, "A new player cannot be added to the session."},
    {0x88770032, "A new group cannot be created."},
    {0x8877003C, "A new player cannot be created."},
    {0x887703F2, "The application process cannot be started."},
    {0x88770046, "A new session cannot be created."},
    {0x8877080C, "The cryptography interface cannot be loaded."},
    {0x887707F8, "The security package cannot be loaded."},
    {0x887707DA, "The security support provider interface cannot be loaded."},
    {0x88770050, "The capabilities of the connection are not known yet."},
    {0x8877015E, "The connection to the session is still being made."},
    {0x887707E4, "The message could not be encrypted."},
    {0x8877005A, "An exception occurred while the request was handled."},
    {0x80004005, "An undefined error condition occurred."},
    {0x88770078, "The flags passed to the operation are not valid."},
    {0x8877009B, "The group id is not known to the session."},
    {0x88770406, "The interface parameter is not valid."},
    {0x88770082, "The object is not valid."},
    {0x80070057, "One or more of the parameters passed to the operation are not valid."},
    {0x88770154, "The password for the session is not valid."},
    {0x88770096, "The player id is not known to the session."},
    {0x88770820, "The logon was refused."},
    {0x887700A0, "The connection does not offer the requested capabilities."},
    {0x887700AA, "No connection could be made to the session."},
    {0x80004002, "The interface is not supported."},
    {0x887700BE, "There are no messages waiting."},
    {0x887700C8, "No name server could be found."},
    {0x8877014A, "The session does not take new players."},
    {0x887700D2, "There are no players in the session."},
    {0x887700DC, "There are no existing sessions for this game."},
    {0x8877042E, "The application was not started by a lobby."},
    {0x88770816, "The operation needs a logon first."},
    {0x8007000E, "There is insufficient memory to perform the requested operation."},
    {0x8877012C, "A player has lost the connection to the session."},
    {0x887700E6, "The message is too large to send."},
    {0x88770136, "The connection to the session has been lost."},
    {0x887707EE, "The message could not be signed."},
    {0x887700F0, "The operation could not be completed in the time allowed."},
    {0x887700FA, "The requested connection is not available."},
    {0x88770140, "The object has not been initialized."},
    {0x8877041A, "The application is not known."},
    {0x80004001, "The operation is not supported."},
    {0x88770118, "The user cancelled the operation."},
    {0, "@end"},
};

// Returns a pointer to a string constant, which the caller must not free. For example, 0x887700BE
// stops at the row about no messages waiting, while 0x88770001 matches no row and gets the general
// text.
const char* NetErrorText(uint32_t code)
{
    for (const SYS_NET_ERROR_ROW& row : kNetErrorTable) {
        // Tested before the comparison, since a lookup of code 0 would otherwise match the marker
        // and return its "@end" as a message.
        if (row.code == 0 && row.text[0] == '@') break;
        if (row.code == code) return row.text;
    }
    return "DPlay-Error: Unknown Error.";
}
