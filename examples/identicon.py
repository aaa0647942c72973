"""identicon.py EMAIL SIZE: writes the SIZE x SIZE pixels of the identicon of an e-mail
address to standard output, 0xAARRGGBB words in the machine's byte order, the top row
first. It needs nothing but Python and libquiltmark.so.0 (from a prefix outside the
system's folders, with LD_LIBRARY_PATH=PREFIX/lib)."""
import ctypes
import ctypes.util
import sys

lib = ctypes.CDLL(ctypes.util.find_library("quiltmark") or "libquiltmark.so.0")
lib.quiltmark_render.argtypes = [ctypes.c_int32, ctypes.POINTER(ctypes.c_uint32),
                                 ctypes.c_int, ctypes.c_int, ctypes.c_size_t, ctypes.c_void_p]
lib.quiltmark_value_from_email.argtypes = [ctypes.c_char_p, ctypes.c_size_t,
                                           ctypes.POINTER(ctypes.c_int32), ctypes.c_void_p]
# Without restype ctypes takes every result for an int: a text would come back as a number.
lib.quiltmark_status_text.argtypes = [ctypes.c_int]
lib.quiltmark_status_text.restype = ctypes.c_char_p

address, size = sys.argv[1].encode(), int(sys.argv[2])
value = ctypes.c_int32()
status = lib.quiltmark_value_from_email(address, len(address), ctypes.byref(value), None)
if status != 0:
    sys.exit("identicon.py: " + lib.quiltmark_status_text(status).decode())
pixels = (ctypes.c_uint32 * (size * size))()
status = lib.quiltmark_render(value, pixels, size, size, size * 4, None)
if status != 0:
    sys.exit("identicon.py: " + lib.quiltmark_status_text(status).decode())
sys.stdout.buffer.write(bytes(pixels))
