/* lum_io: the device I/O library of the KV-840 control panel.
 *
 * A link: at most one serial port and one socket (TCP or UDP), one 512-byte
 * receive buffer, one answer time-out, one framing mode and the exception code
 * of the last Modbus exception answer. Every function acts on the calling
 * thread's link: the process's default link, unless the thread selected a
 * link context of its own (LINK_Create, LINK_Select below). Modbus RTU functions 03
 * and 06 travel as plain RTU frames (CRC included, no MBAP header) over every
 * transport.
 *
 * Results: 0 (open, setup, close), 1 (DLL_SetIOMode, MODBUS_Write06) or the
 * data byte count (MODBUS_Read03) on success; a negative LUM_* code on failure.
 * No function throws. MODBUS_Read03 and MODBUS_Write06 may be called from any
 * number of threads at once and are served one at a time in arrival order. A
 * close (or an open, which closes first) while requests run or wait for their
 * turn ends each of them with -106 and leaves the queue ready for the
 * requests that follow; the other functions should not race requests.
 */
#ifndef LUM_IO_H
#define LUM_IO_H

#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define LUM_IO_API __attribute__((visibility("default")))
#else
#define LUM_IO_API
#endif

typedef uint32_t LUM_DWORD;
typedef uint8_t LUM_BYTE;

/* Interface version reported by DLL_GetVersion; the program refuses any other. */
#define LUM_IO_VERSION 22

/* Result codes. */
enum {
    LUM_ERR_COM_OPEN = -1,    /* no port name, port cannot be opened; setup with no port */
    LUM_ERR_COM_SETUP = -2,   /* line settings cannot be read or applied */
    LUM_ERR_TCP_SOCKET = -3,  /* no address, or the stream socket cannot be created */
    LUM_ERR_TCP_CONNECT = -4, /* option or connect failed */
    LUM_ERR_UDP_SOCKET = -5,  /* no address, or the datagram socket cannot be created */
    LUM_ERR_UDP_CONNECT = -6, /* option or bind to the peer failed */
    LUM_ERR_TOO_LONG = -7,    /* port name too long; answer larger than the caller's buffer */
    LUM_ERR_RX_START = -8,    /* receive notification or receive thread cannot be started */
    LUM_ERR_IO = -100,        /* no transport open; send failed; serial read failed */
    LUM_ERR_TIMEOUT = -102,   /* no complete answer in time; every request in mode 1 */
    LUM_ERR_EXCEPTION = -103, /* exception answer; see MODBUS_GetDeviceError */
    LUM_ERR_CRC = -104,       /* answer CRC wrong */
    LUM_ERR_ADDRESS = -105,   /* answer from another address or with another function */
    LUM_ERR_CLOSED = -106,    /* the routine's transport is no longer open */
    LUM_ERR_ECHO = -107,      /* write echo differs; unknown I/O mode */
    LUM_ERR_OVERFLOW = -108,  /* serial answer would overflow the receive buffer */
    LUM_ERR_NO_LINK = -109    /* no link context with that handle; none can be made */
};

LUM_IO_API void DLL_SetIOTimeout(LUM_DWORD timeoutMs);
LUM_IO_API int DLL_SetIOMode(LUM_DWORD mode);
LUM_IO_API int DLL_GetVersion(void);
LUM_IO_API void DLL_SetUserFlag(unsigned int value);
LUM_IO_API unsigned int DLL_GetUserFlag(void);

LUM_IO_API int COM_IsOpen(void);
/* Port names: "/..." is a device path used as it is, "COMn" (n >= 1) is
 * /dev/ttyS(n-1), any other name is looked up under /dev. Names longer than
 * 249 characters give -7; a port another program holds gives -1.
 *
 * After an exchange that ended without a proper answer, the next request
 * first waits until the line has been quiet (see MODBUS_Resync), so that a
 * late answer is thrown away instead of taken for its own. A device that vanishes while the port is
 * open (USB adapter unplugged) gives -100; the port stays open, and requests
 * open its path again, with the line settings of the last COM_Setup, once it
 * exists again (at most once a second while that fails); until then they end
 * with -100 after the time-out. */
LUM_IO_API int COM_Open(const wchar_t* name);
LUM_IO_API int COM_Close(void);
LUM_IO_API int COM_Setup(LUM_DWORD speed, LUM_DWORD dataBits, LUM_DWORD parity, LUM_DWORD stopBits);

/* Dotted IPv4 addresses only (host names are not resolved and fail like a
 * refused connection); the port is taken as its low 16 bits. A failed open
 * leaves no socket open.
 *
 * An open link looks after itself until it is closed. RTU frames carry no
 * transaction number, so an exchange that ends without a proper answer
 * (-102, -104, -105) takes its connection with it: a TCP connection is
 * dropped, a UDP socket replaced by one on another local port, and the next
 * request waits on the new one until the link has been quiet (see
 * MODBUS_Resync), for a converter in front of the device forwards a late
 * answer to whichever connection or port it serves now. When the TCP peer closes the
 * connection or was dropped, the next request connects again, at most once a
 * second while that fails; until then requests end with -102 after the
 * time-out. A request that has to connect first may take up to twice the
 * time-out. */
LUM_IO_API int TCP_Open(const wchar_t* address, LUM_DWORD port);
LUM_IO_API int TCP_IsOpen(void);
/* TCP_Close and UDP_Close are one function, as are TCP_IsOpen and
 * UDP_IsOpen: there is one socket for both kinds. */
LUM_IO_API int TCP_Close(void);
LUM_IO_API int UDP_Open(const wchar_t* address, LUM_DWORD port);
LUM_IO_API int UDP_IsOpen(void);
LUM_IO_API int UDP_Close(void);

LUM_IO_API int MODBUS_Read03(LUM_DWORD address, LUM_DWORD firstRegister, LUM_DWORD count,
                             LUM_BYTE* buffer, LUM_DWORD bufferSize);
LUM_IO_API int MODBUS_Write06(LUM_DWORD address, LUM_DWORD reg, const int* value);
LUM_IO_API LUM_DWORD MODBUS_GetDeviceError(void);

/* Keeping answers in step with their requests.
 *
 * After a time-out (-102), a garbled answer (-104, -105, -108) or bytes that
 * came between two exchanges, the next request on any transport first waits
 * until the link has been quiet, throwing away whatever arrives meanwhile:
 * 2.5 times the answer time-out after a time-out, so that an answer held back
 * up to 3.5 times the time-out after its request is caught; 50 ms after a
 * garbled answer or stray bytes, and at least 50 ms after the last byte thrown
 * away. A link that never goes quiet is given up on after twice that time.
 * The wait does not count against the request's own time-out.
 *
 * An answer held back even longer is taken for a later request's, and every
 * answer after it stays one behind. Only the caller can tell (a register whose
 * value it knows reads wrong): MODBUS_Resync then does what a time-out does
 * (a new TCP connection or UDP port, and the long wait for quiet before the
 * next request). It takes its turn behind the requests already waiting and
 * returns 0, -100 when no transport is open, -106 when the link closed
 * meanwhile.
 *
 * MODBUS_GetResyncCount counts the waits for quiet that requests have gone
 * through since the library was loaded (wrapping at 2^32). An answer can be
 * out of step only until the next such wait, so a caller that checks a known
 * register after a group of reads trusts the group only when the count did not
 * change between the start of its first read and the end of the check. */
LUM_IO_API int MODBUS_Resync(void);
LUM_IO_API LUM_DWORD MODBUS_GetResyncCount(void);

/* Link contexts, for a program that talks to several links at once (buses,
 * converters), each from a thread of its own.
 *
 * LINK_Create makes a closed link with the default settings (time-out 100 ms,
 * mode 0) and returns its handle (> 0; handles are never reused), or -109.
 * LINK_Select binds the calling thread to the context `handle`: every other
 * function of this interface called from that thread then acts on it, and on
 * nothing else. 0 selects the process's default link, which every thread uses
 * until it selects another; a program that never calls these functions has
 * exactly one link, as before. Returns 0, or -109 for a handle that names no
 * context (the selection is then unchanged). Selecting is cheap; a thread may
 * select before each call. LINK_Selected returns the calling thread's handle.
 *
 * LINK_Destroy closes the context's port or socket, which ends the requests
 * running or waiting on it (from any thread) with -106, and forgets the
 * handle: 0, or -109 for an unknown handle or the default link (0), which
 * cannot be destroyed. A thread still bound to a destroyed context gets -106
 * from every function that returns a result code (0 from the IsOpen, user
 * flag, device error and resync count queries) until it selects another.
 * Contexts are independent: a time-out, a wait for quiet or a close on one
 * never holds up another. */
LUM_IO_API int LINK_Create(void);
LUM_IO_API int LINK_Select(int handle);
LUM_IO_API int LINK_Selected(void);
LUM_IO_API int LINK_Destroy(int handle);

#ifdef __cplusplus
}
#endif

#endif /* LUM_IO_H */
