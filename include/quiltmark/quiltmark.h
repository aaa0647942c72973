/* quiltmark.h: identicons from 32-bit values, as pixels, picture files or bytes.
 *
 * A value (any 32-bit integer) gives a square picture: a 3 x 3 grid of patches, each
 * one of sixteen figures, turned and possibly inverted, in a colour taken from the
 * value's bits on the complementary background. The same value gives the same pixels
 * at a given size on every machine.
 *
 *     int32_t value;
 *     if (quiltmark_value_from_email("jane@example.com", 16, &value, NULL) == QUILTMARK_OK)
 *       quiltmark_save(value, 64, QUILTMARK_FORMAT_PNG, "jane.png", NULL);
 *
 * Conventions of every function:
 *   - The result is a quiltmark_status: QUILTMARK_OK, or the kind of failure. On a
 *     failure the outputs are left untouched (no partial value, no buffer to free).
 *   - The last argument, error, may be NULL. Otherwise it receives the status and a
 *     message for a person (English, one line: control characters, as a file's name
 *     may hold, invisible ones such as U+FEFF and the backslash are written "\xHH") on
 *     a failure, and is cleared on success.
 *     Make it with quiltmark_error_new; one error object belongs to one thread at a time.
 *   - Besides the failures each function names, one that renders, encodes or saves may
 *     fail with QUILTMARK_ERROR_INTERNAL: a fault of the library, never of the caller.
 *   - Texts are UTF-8, given by pointer and length: they need no terminating NUL and may
 *     hold NUL bytes. A NULL pointer is allowed with the length 0.
 *   - Every function may be called from any number of threads at once: the library
 *     has no global state that a call changes, and a process may fork while its other
 *     threads call it. The memory of drawing and encoding belongs to a
 *     quiltmark_context, which the caller may make and keep (see below) or leave to
 *     each call.
 *   - Pixels are 32-bit words 0xAARRGGBB (alpha in the top byte), not premultiplied;
 *     an identicon is opaque. In memory on a little-endian machine a pixel's bytes run
 *     blue, green, red, alpha, as in the BMP files the library writes.
 *
 * Link with -lquiltmark (pkg-config quiltmark; CMake: find_package(Quiltmark) and the
 * target Quiltmark::quiltmark). A library installed outside the system's folders is
 * found at run time through LD_LIBRARY_PATH=PREFIX/lib or an rpath given when linking
 * (-Wl,-rpath,PREFIX/lib). The soname changes only when this interface changes
 * incompatibly.
 */
#ifndef QUILTMARK_H
#define QUILTMARK_H

#include <stddef.h>
#include <stdint.h>

#if defined(QUILTMARK_BUILDING_LIBRARY)
#define QUILTMARK_API __attribute__((visibility("default")))
#else
#define QUILTMARK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this header; quiltmark_version() and quiltmark_version_num() tell that
   of the library loaded. QUILTMARK_VERSION_NUM is 0xMMmmpp (major, minor, patch), for
   #if QUILTMARK_VERSION_NUM >= 0x000200; it was added in 0.2.0. */
#define QUILTMARK_VERSION_MAJOR 0
#define QUILTMARK_VERSION_MINOR 2
#define QUILTMARK_VERSION_PATCH 0
#define QUILTMARK_VERSION_STRING "0.2.0"
#define QUILTMARK_VERSION_NUM \
  ((QUILTMARK_VERSION_MAJOR << 16) | (QUILTMARK_VERSION_MINOR << 8) | QUILTMARK_VERSION_PATCH)

typedef enum quiltmark_status {
  QUILTMARK_OK = 0,
  QUILTMARK_ERROR_ARGUMENT = 1,   /* a NULL pointer where one is needed, a size out of range */
  QUILTMARK_ERROR_MEMORY = 2,     /* not enough memory for the picture */
  QUILTMARK_ERROR_UNREADABLE = 3, /* a text that gives no value */
  QUILTMARK_ERROR_TOO_LARGE = 4,  /* a picture too large for its file format */
  QUILTMARK_ERROR_CREATE = 5,     /* a file that cannot be created or opened */
  QUILTMARK_ERROR_WRITE = 6,      /* a file whose bytes cannot be written */
  QUILTMARK_ERROR_INTERNAL = 7    /* a fault of the library itself (since 0.2.0) */
} quiltmark_status;

typedef enum quiltmark_format {
  QUILTMARK_FORMAT_BMP = 0, /* 32-bit BMP, top row first, the pixels as rendered */
  QUILTMARK_FORMAT_PNG = 1, /* PNG, lossless: the same pixels as the BMP; deflated for speed */
  QUILTMARK_FORMAT_SVG = 2, /* SVG: the background square and the patches as even-odd paths */
  /* The same PNG pixels deflated for size: fewer bytes for a far longer encoding
     (docs/performance.md). A library older than this header refuses it as unknown. */
  QUILTMARK_FORMAT_PNG_SMALLEST = 3,
  /* Lossless WebP: the same pixels as the BMP, in fewer bytes than the PNG for more time;
     encoded for speed, or for size (since 0.3.0). A library older than this header refuses
     them as unknown. */
  QUILTMARK_FORMAT_WEBP = 4,
  QUILTMARK_FORMAT_WEBP_SMALLEST = 5,
  /* The names of 0.1.0, the same values. */
  QUILTMARK_BMP = QUILTMARK_FORMAT_BMP,
  QUILTMARK_PNG = QUILTMARK_FORMAT_PNG,
  QUILTMARK_SVG = QUILTMARK_FORMAT_SVG
} quiltmark_format;

/* The details of a failure: made by the caller, filled in by the functions. */
typedef struct quiltmark_error quiltmark_error;

/* A new error object holding QUILTMARK_OK and an empty message, or NULL when no memory
   can be had. */
QUILTMARK_API quiltmark_error* quiltmark_error_new(void);

/* Frees an error object; NULL is allowed. */
QUILTMARK_API void quiltmark_error_free(quiltmark_error* error);

/* The status of the last call that was given this object; QUILTMARK_ERROR_ARGUMENT for
   a NULL error. */
QUILTMARK_API quiltmark_status quiltmark_error_status(const quiltmark_error* error);

/* The system's error number (errno, such as ENOSPC) behind the last failure reported to
   this object, for QUILTMARK_ERROR_CREATE and QUILTMARK_ERROR_WRITE; 0 after a success,
   for a failure that had none, and for a NULL error. Since 0.2.0. */
QUILTMARK_API int quiltmark_error_errno(const quiltmark_error* error);

/* The message of the last failed call that was given this object, "" after a success.
   It stays valid until the object is next passed to a function or freed. */
QUILTMARK_API const char* quiltmark_error_message(const quiltmark_error* error);

/* A fixed English description of a status, such as "file cannot be written"; never NULL. */
QUILTMARK_API const char* quiltmark_status_text(quiltmark_status status);

/* The library's version, such as "0.2.0". */
QUILTMARK_API const char* quiltmark_version(void);

/* The library's version as QUILTMARK_VERSION_NUM gives it, 0xMMmmpp. Since 0.2.0. */
QUILTMARK_API unsigned long quiltmark_version_num(void);

/* The memory that drawing and encoding keep from one picture to the next: the
   renderer's scratch memory, the raster of a picture to encode and the PNG
   compressor's state. A program that makes many pictures makes a context once (per
   thread) and passes it to the calls below, since making the PNG compressor's state
   costs more than encoding a small picture; with a NULL context each call uses memory
   of its own and frees it before it returns. A context is used by one thread at a time;
   different contexts need no locking.
   Between calls it keeps the raster of a picture up to 2048 x 2048 (16 MiB) for the
   next one, and lets that of a larger picture go when the call returns. All of its
   memory is freed by quiltmark_context_destroy. Each quiltmark_context_X call does what
   quiltmark_X does, with the context's memory; with a NULL context it is quiltmark_X.
   Since 0.2.0. */
typedef struct quiltmark_context quiltmark_context;

/* A new context, or NULL when no memory can be had. */
QUILTMARK_API quiltmark_context* quiltmark_context_create(void);

/* Frees a context and all its memory; NULL is allowed. */
QUILTMARK_API void quiltmark_context_destroy(quiltmark_context* context);

/* Renders the value into the caller's pixels: width x height pixels, rows stride bytes
   apart, the top row first, drawn there directly (no copy of the picture is made).
   Every pixel is written: the whole area is cleared to the background and the grid is
   drawn at the top-left corner, its cells a third of the shorter side. A patch reaches
   half a pixel past its cell on every side (that is how neighbouring patches join
   without a seam), so on a raster that is not square the grid's outer edge covers half
   a pixel past the square, anti-aliased. width and height may be 0 (nothing is written,
   pixels may then be NULL); stride must be a multiple of 4, at least 4 x width, and
   (height - 1) x stride + 4 x width must fit in a size_t.
   Fails with QUILTMARK_ERROR_ARGUMENT for negative sides, a bad stride or NULL pixels,
   QUILTMARK_ERROR_MEMORY when the scratch memory cannot be had. */
QUILTMARK_API quiltmark_status quiltmark_render(int32_t value, uint32_t* pixels, int width,
                                                int height, size_t stride, quiltmark_error* error);
QUILTMARK_API quiltmark_status quiltmark_context_render(quiltmark_context* context, int32_t value,
                                                        uint32_t* pixels, int width, int height,
                                                        size_t stride, quiltmark_error* error);

/* The value's colours as 0xAARRGGBB, opaque: the patches' (*foreground) and the
   background's, its complement. Fails with QUILTMARK_ERROR_ARGUMENT for a NULL output.
   Since 0.2.0. */
QUILTMARK_API quiltmark_status quiltmark_colors(int32_t value, uint32_t* foreground,
                                                uint32_t* background, quiltmark_error* error);

/* Encodes the value's size x size picture in a file format, into a buffer that the
   library allocates: *data receives it and *length its length in bytes. Free it with
   quiltmark_free. size is at least 1.
   Fails with QUILTMARK_ERROR_ARGUMENT (size below 1, NULL data or length, an unknown
   format), QUILTMARK_ERROR_MEMORY, or QUILTMARK_ERROR_TOO_LARGE (a BMP file beyond
   2147483647 bytes, that is a side above 23170). */
QUILTMARK_API quiltmark_status quiltmark_encode(int32_t value, int size, quiltmark_format format,
                                                unsigned char** data, size_t* length,
                                                quiltmark_error* error);
QUILTMARK_API quiltmark_status quiltmark_context_encode(quiltmark_context* context, int32_t value,
                                                        int size, quiltmark_format format,
                                                        unsigned char** data, size_t* length,
                                                        quiltmark_error* error);

/* Frees a buffer from quiltmark_encode; NULL is allowed. */
QUILTMARK_API void quiltmark_free(void* data);

/* Writes the value's size x size picture to the file path (relative to the current
   folder; no extension is added), creating it or replacing it, by this rule, which
   every program of Quiltmark follows for every format:

   A save never costs the old picture: an existing file is either left whole or wholly
   replaced by the complete new one, whatever fails and whenever the process dies, even
   by kill -9, and nothing else on the disk is touched. The new file is made without a
   name beside the old one and takes its name only when it is complete on the disk.
   Where the file system cannot make a file without a name, it is ".NAME.XXXXXX" until
   then (quiltmark-render removes it when SIGINT, SIGTERM or SIGHUP ends the command).
   One gap remains: the system cannot give a nameless file a name that is taken, so
   over an existing file the new one is named ".NAME.XXXXXX" and renamed at once; a
   kill -9 between those two calls leaves that hidden file, holding the complete new
   picture, and the old file whole.

   A new file gets 0666 less the umask. A replacement keeps the old file's permissions,
   owner and group, as far as the caller may keep them (another user keeps the group
   where they belong to it; a group that cannot be kept gets no more than others had).
   Other hard links to the old file keep the old picture: the name gets a new file. So
   there are refusals, each with its reason in the message:
   - a file that cannot be replaced whole is never written over in place: where its
     folder takes no new files, or the folder's sticky bit lets only the file's owner
     replace it;
   - links are followed as the system follows them (the file a link leads to is
     replaced, the link stays), but a link to nothing is refused rather than making a
     file where it points, and in a shared folder with the sticky bit (such as /tmp) a
     link, file or pipe that belongs to neither the caller nor the folder's owner is
     refused, whatever the system's fs.protected_* settings;
   - a pipe or a device is written as it is, whatever name leads to it (/dev/stdout,
     /dev/fd/1, /proc/self/fd/1, a link to them), but a pipe without a reader is
     refused at once, not waited for.

   Fails as quiltmark_encode does, and with QUILTMARK_ERROR_CREATE (a missing folder,
   no permission, one of the refusals) or QUILTMARK_ERROR_WRITE (a full disk); the
   message names the file and the cause ("cannot write a.png: No space left on
   device"; an empty name is shown as ""), and quiltmark_error_errno gives the cause's
   number. */
QUILTMARK_API quiltmark_status quiltmark_save(int32_t value, int size, quiltmark_format format,
                                              const char* path, quiltmark_error* error);
QUILTMARK_API quiltmark_status quiltmark_context_save(quiltmark_context* context, int32_t value,
                                                      int size, quiltmark_format format,
                                                      const char* path, quiltmark_error* error);

/* Reads a value written as a person would type it: leading spaces, an optional sign,
   then decimal digits (-2147483648 to 2147483647) or "$", "x" or "0x" and at most eight
   significant hexadecimal digits (a 32-bit pattern: "$FFFFFFFF" is -1). Nothing else
   may follow. Fails with QUILTMARK_ERROR_UNREADABLE, and with QUILTMARK_ERROR_ARGUMENT
   for a NULL value or a NULL text with a length above 0, as the functions below do. */
QUILTMARK_API quiltmark_status quiltmark_parse_value(const char* text, size_t length,
                                                     int32_t* value, quiltmark_error* error);

/* The value of a text, such as a user name: the first four bytes of the SHA-256 digest
   of its bytes, big-endian, as a two's-complement number. The bytes are taken as they
   are. Fails with QUILTMARK_ERROR_ARGUMENT (a NULL value, a NULL text with a length
   above 0) and QUILTMARK_ERROR_MEMORY. */
QUILTMARK_API quiltmark_status quiltmark_value_from_text(const char* text, size_t length,
                                                         int32_t* value, quiltmark_error* error);

/* The value of an e-mail address: that of its text with blanks (space, tab, CR, LF)
   trimmed from both ends and ASCII capitals made small. Fails with
   QUILTMARK_ERROR_UNREADABLE when nothing but blanks is left. */
QUILTMARK_API quiltmark_status quiltmark_value_from_email(const char* address, size_t length,
                                                          int32_t* value, quiltmark_error* error);

/* The value of a SHA-256 digest given as 64 hexadecimal digits of either case, the same
   as quiltmark_value_from_text gives for the text that was hashed. Fails with
   QUILTMARK_ERROR_UNREADABLE for anything else. */
QUILTMARK_API quiltmark_status quiltmark_value_from_digest(const char* hex, size_t length,
                                                           int32_t* value, quiltmark_error* error);

#ifdef __cplusplus
}
#endif

#endif /* QUILTMARK_H */
