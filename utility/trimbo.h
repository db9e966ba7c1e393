// libtrimbo: clipboard text, one-byte case and comparisons in Windows-1251, in-place trimming,
// and a thin TCP client with a typed text field encoding for messages.
// Every function reports failure as 0 (or a null pointer); nothing is raised or printed.
#pragma once

#include <netinet/in.h>
#include <stdint.h>

#define TRIMBO_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// A TCP client. Callers may make their own record (zero it, put a connected-to-be TCP socket in
// `socket`) or get one from sockCreate. Field order and widths are part of the interface.
typedef struct sockClient {
  int32_t socket;             // TCP socket descriptor
  char dotted[24];            // resolved IPv4 address as "%d.%d.%d.%d"
  char host[64];              // host text given to sockConnect (at most 63 characters kept)
  int32_t port;               // port given to sockConnect, host order
  struct sockaddr_in address; // family 2, port in network order, address, 8 zero bytes
  int32_t waiting;            // bytes waiting, from the last sockServerState
  int32_t stateResult;        // result of the last waiting-bytes query (0 = success)
  int32_t error;              // sticky: once non-zero, every client operation fails at once
} sockClient;

// A data buffer. `held` is the size of the block at `data`: no send or receive goes past it.
// Blocks the library makes (sockDataCreate, sockRecive) come from malloc and carry one zero byte
// past `held`; a caller's record that sockRecive may enlarge must hold a malloc'd block too.
typedef struct sockData {
  char* data;      // the block
  int32_t length;  // number of bytes to send, or to receive
  int32_t wanted;  // capacity wanted (sockRecive enlarges the block to it)
  int32_t held;    // capacity held: the usable size of the block
  int32_t spare;   // zero
} sockData;

// Clipboard. Text is Windows-1251. With a QGuiApplication in the process the system clipboard is
// used (text converted to and from UTF-16; characters without a 1251 byte become '?'); without
// one, a clipboard private to the process.
TRIMBO_API int ClipboardSetText(const char* text);
// Stores at most `max` bytes of the clipboard text and a terminator (the buffer needs max + 1).
TRIMBO_API int ClipboardGetText(char* buffer, int max);
// Bytes ClipboardGetText would store for the whole text, plus one; 0 when there is no text.
TRIMBO_API int ClipboardGetSize(void);

TRIMBO_API unsigned char xsByteToUpper(unsigned char b);
TRIMBO_API int xsStrniCmp(const char* a, const char* b, int n);
TRIMBO_API int xsStriCmp(const char* a, const char* b, int n);
TRIMBO_API int xsStrCmp(const char* a, const char* b);
TRIMBO_API char* xsRTrim(char* text);
TRIMBO_API char* xsLTrim(char* text);
TRIMBO_API char* xsAllTrim(char* text);

TRIMBO_API int sockInit(void);
TRIMBO_API int sockTerm(void);
// A new record with its own TCP socket, or null. sockDestroy closes and frees such a record;
// for a record the caller made it closes and frees nothing.
TRIMBO_API sockClient* sockCreate(void);
TRIMBO_API int sockDestroy(sockClient* client);
TRIMBO_API int sockConnect(sockClient* client, const char* host, int port);
TRIMBO_API int sockHostInfo(sockClient* client, const char* host, int port);
TRIMBO_API int sockSend(sockClient* client, sockData* buffer);
TRIMBO_API int sockRecive(sockClient* client, sockData* buffer);
TRIMBO_API int sockServerState(sockClient* client);
TRIMBO_API sockData* sockDataCreate(void);
TRIMBO_API int sockDataDestroy(sockData* buffer);

// Typed fields: a type letter (F double, I and L 32-bit integers, S text), the payload length
// as "%8X", then the payload without a terminator. `position` is advanced past the field.
TRIMBO_API int sockDataPut(char* buffer, int* position, char type, const void* value);
// Refuses (0, position kept) a field whose header or declared payload runs into a zero byte,
// so it never reads past the terminator the library keeps after its blocks. An S field needs
// an out buffer of length + 1 bytes; sockDataGetN checks that too.
TRIMBO_API int sockDataGet(const char* buffer, int* position, char type, void* out);
// Bounded forms: the field must lie inside buffer[0 .. size); an S payload and its terminator
// must fit `outSize` bytes. Payloads may hold any bytes.
TRIMBO_API int sockDataPutN(char* buffer, int size, int* position, char type, const void* value);
TRIMBO_API int sockDataGetN(const char* buffer, int size, int* position, char type, void* out,
                            int outSize);

#ifdef __cplusplus
}
#endif
