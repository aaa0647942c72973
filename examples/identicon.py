"""identicon.py EMAIL SIZE: writes the SIZE x SIZE pixels of the identicon of an e-mail
address to standard output, 0xAARRGGBB words in the machine's byte order, the top row
first. It needs nothing but Python and libquiltmark.so.0."""
import ctypes
import ctypes.util
import sys

lib = ctypes.CDLL(ctypes.util.find_library("quiltmark") or "libquiltmark.so.0")
lib.quiltmark_render.argtypes = [ctypes.c_int32, ctypes.POINTER(ctypes.c_uint32),
                                 ctypes.c_int, ctypes.c_int, ctypes.c_size_t, ctypes.c_void_p]
lib.quiltmark_value_from_email.argtypes = [ctypes.c_char_p, ctypes.c_size_t,
                                           ctypes.POINTER(ctypes.c_int32), ctypes.c_void_p]

address, size = sys.argv[1].encode(), int(sys.argv[2])
value = ctypes.c_int32()
if lib.quiltmark_value_from_email(address, len(address), ctypes.byref(value), None) != 0:
    sys.exit("identicon.py: the address is blank")
pixels = (ctypes.c_uint32 * (size * size))()
if lib.quiltmark_render(value, pixels, size, size, size * 4, None) != 0:
    sys.exit("identicon.py: cannot render")
sys.stdout.buffer.write(bytes(pixels))
